// The host service wrappers with real C functions as the services: each
// takes its arguments in order and shape, and no service means 0 and no call.
#include "sysinfo/host_services.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string calls;  // what the services took, one line each

extern "C" {
std::int32_t Service1(std::uint8_t first, std::int32_t second) {
  calls += "1 " + std::to_string(first) + " " + std::to_string(second) + "\n";
  return 101;
}
std::int32_t Service2(std::uint16_t value) {
  calls += "2 " + std::to_string(value) + "\n";
  return 102;
}
std::int32_t Service3(std::int32_t* first, std::int32_t* second) {
  calls += "3\n";
  *first = 31;
  *second = 32;
  return 103;
}
std::int32_t Service4(const char* first, const char* second, std::int32_t value) {
  calls += std::string("4 ") + first + "|" + second + "|" + std::to_string(value) + "\n";
  return 104;
}
std::int32_t Service56(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                       std::int32_t e) {
  calls += "5/6 " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " " +
           std::to_string(d) + " " + std::to_string(e) + "\n";
  return -7;
}
}

template <typename Fn>
velnaro::HostServiceAddress Address(Fn fn) {
  return reinterpret_cast<velnaro::HostServiceAddress>(reinterpret_cast<void (*)()>(fn));
}

velnaro::HostServiceAddress AllServices(int number) {
  switch (number) {
    case 1:
      return Address(&Service1);
    case 2:
      return Address(&Service2);
    case 3:
      return Address(&Service3);
    case 4:
      return Address(&Service4);
    case 5:
    case 6:
      return Address(&Service56);
    default:
      return nullptr;
  }
}

velnaro::HostServiceAddress NoServices(int) {
  return nullptr;
}

class HostServicesTest : public ::testing::Test {
 protected:
  void SetUp() override { calls.clear(); }
  void TearDown() override { velnaro::SetHostServiceSource(saved_); }
  velnaro::HostServiceSource saved_ = velnaro::SetHostServiceSource(nullptr);
};

TEST_F(HostServicesTest, EachServiceTakesItsArgumentsInOrder) {
  velnaro::SetHostServiceSource(AllServices);
  EXPECT_EQ(velnaro::CallHostService1(200, -5), 101);
  EXPECT_EQ(velnaro::CallHostService2(65000), 102);
  std::int32_t a = 0, b = 0;
  EXPECT_EQ(velnaro::CallHostService3(&a, &b), 103);
  EXPECT_EQ(a, 31);
  EXPECT_EQ(b, 32);
  EXPECT_EQ(velnaro::QueryHostService3(), 103);
  EXPECT_EQ(velnaro::CallHostService4("first text", "", 42), 104);
  EXPECT_EQ(velnaro::CallHostService5(1, 2, 3, 4, 5), -7);
  EXPECT_EQ(velnaro::CallHostService6(-1, 0, 2147483647, -2147483647 - 1, 9), -7);
  EXPECT_EQ(calls,
            "1 200 -5\n"
            "2 65000\n"
            "3\n"
            "3\n"
            "4 first text||42\n"
            "5/6 1 2 3 4 5\n"
            "5/6 -1 0 2147483647 -2147483648 9\n");
}

TEST_F(HostServicesTest, NoServiceMeansZeroAndNoCall) {
  for (velnaro::HostServiceSource source : {static_cast<velnaro::HostServiceSource>(nullptr),
                                            static_cast<velnaro::HostServiceSource>(NoServices)}) {
    velnaro::SetHostServiceSource(source);
    std::int32_t a = 5, b = 6;
    EXPECT_EQ(velnaro::CallHostService1(1, 2), 0);
    EXPECT_EQ(velnaro::CallHostService2(3), 0);
    EXPECT_EQ(velnaro::CallHostService3(&a, &b), 0);
    EXPECT_EQ(velnaro::QueryHostService3(), 0);
    EXPECT_EQ(velnaro::CallHostService4("x", "y", 1), 0);
    EXPECT_EQ(velnaro::CallHostService5(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(velnaro::CallHostService6(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);
  }
  EXPECT_EQ(calls, "");
}

}  // namespace

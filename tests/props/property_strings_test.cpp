// The tree's operations that take their texts from the string table; this
// program's own table is tests/props/strings.txt.
#include <gtest/gtest.h>

#include <string>

#include "props/property_tree.h"

namespace velnaro {
namespace {

constexpr unsigned kName = 7001;
constexpr unsigned kValue = 7002;
constexpr unsigned kLong = 7003;
constexpr unsigned kMissing = 7999;

TEST(PropertyStringsTest, NamesAndValuesFromTheStringTable) {
  // Both texts start as "old", so a setter that returned 1 without storing anything would fail the
  // checks below.
  PropertyNode node("old", "old");
  EXPECT_EQ(node.SetNameFromString(kName), 1);
  EXPECT_EQ(node.SetValueFromString(kValue), 1);
  EXPECT_EQ(node.Name(), "Name from the table");
  EXPECT_EQ(node.Value(), "Value from the table");
  // A string the table lacks is an empty text, and still 1.
  EXPECT_EQ(node.SetNameFromString(kMissing), 1);
  EXPECT_EQ(node.Name(), "");
  // As the 1024-byte buffer holds it.
  node.SetValueFromString(kLong);
  // 1023 is the 1024-byte buffer less one byte for the closing null, so this is the longest text
  // that can arrive.
  EXPECT_EQ(node.Value(), std::string(1023, 'x'));
}

TEST(PropertyStringsTest, ChildrenAndPropertiesFromTheStringTable) {
  PropertyNode root;
  PropertyNode* both = root.AddChild(kName, kValue);
  PropertyNode* named = root.AddChild(kName, "text");
  // The missing value reads as an empty text, and an empty value is what brings in the fallback;
  // the next call keeps its own value because the table has one.
  PropertyNode* fallback = root.AddChildOr(kName, kMissing, "fallback");
  PropertyNode* kept = root.AddChildOr(kName, kValue, "fallback");
  PropertyNode* given = root.AddChildOr(kMissing, "", "fallback");
  PropertyNode* added = AddProperty(root, kName, kValue);
  PropertyNode* addedText = AddProperty(root, kMissing, "text");
  // Seven calls give seven children: equal names and empty names are appended like the others, not
  // merged or refused.
  ASSERT_EQ(root.ChildCount(), 7u);
  EXPECT_EQ(root.Children()[0].get(), both);
  EXPECT_EQ(both->Value(), "Value from the table");
  EXPECT_EQ(named->Name(), "Name from the table");
  EXPECT_EQ(named->Value(), "text");
  EXPECT_EQ(fallback->Value(), "fallback");
  EXPECT_EQ(kept->Value(), "Value from the table");
  EXPECT_EQ(given->Name(), "");
  EXPECT_EQ(given->Value(), "fallback");
  EXPECT_EQ(root.Children()[5].get(), added);
  EXPECT_EQ(addedText->Name(), "");
  auto owned = AddProperty(kName, kValue);
  EXPECT_EQ(owned->Name(), "Name from the table");
  // The unnamed owner lives until the end of this statement, so the value is read before the node
  // is destroyed.
  EXPECT_EQ(AddProperty(kMissing, "v")->Value(), "v");
}

}  // namespace
}  // namespace velnaro

#include "runtime/packet.h"

#include <algorithm>
#include <cstring>

#include "runtime/bounded_text.h"

namespace velnaro {

CommandPacket::CommandPacket() : Header(0), Command(KCM_CMD_NONE), Param(KCM_CMD_NONE), Value(0) {
  // Only the first byte of Target is defined in a fresh packet; clearing the
  // rest costs nothing and keeps stale stack bytes out of what others read.
  std::memset(Target, 0, sizeof(Target));
  std::memset(Data, 0, sizeof(Data));
}

CommandPacket::CommandPacket(const char* target, std::uint32_t command, std::uint32_t param,
                             std::uint32_t value)
    : CommandPacket() {
  CopyTarget(Target, target);
  Command = command;
  Param = param;
  Value = value;
}

void CopyTarget(char (&target)[kTargetSize], const char* name) {
  if (name == nullptr) name = "";
  std::size_t length = BoundedLength(name, kTargetChars);
  std::memcpy(target, name, length);
  target[length] = '\0';
}

void CopyContents(CommandPacket& to, const CommandPacket& from) {
  constexpr std::size_t kStart = offsetof(CommandPacket, Target);
  std::memcpy(reinterpret_cast<char*>(&to) + kStart, reinterpret_cast<const char*>(&from) + kStart,
              sizeof(CommandPacket) - kStart);
}

bool TargetIs(const CommandPacket& packet, const char* name) {
  if (name == nullptr) return false;
  // A packet made elsewhere need not end its Target within the field, so the
  // comparison never reads past it; a name of 20 characters or more cannot
  // be told apart from an unterminated field and matches nothing. Byte by
  // byte, as far as both agree: every module asks this of every packet for
  // several names, and most differ at the first byte.
  for (std::size_t i = 0; i < kTargetSize; ++i) {
    if (packet.Target[i] != name[i]) return false;
    if (name[i] == '\0') return true;
  }
  return false;
}

int FillCommand(CommandPacket* packet, std::uint32_t command, std::uint32_t param,
                std::uint32_t value, const void* data, std::size_t length, const char* target) {
  if (packet == nullptr) return 0;
  std::memset(packet->Data, 0, kDataSize);
  CopyTarget(packet->Target, target);
  packet->Command = command;
  packet->Param = param;
  packet->Value = value;
  if (data != nullptr) std::memcpy(packet->Data, data, std::min(length, kDataSize));
  return 1;
}

int FillReply(CommandPacket* packet, std::uint32_t status, std::uint32_t value, const void* data,
              std::size_t length, const char* name) {
  if (packet == nullptr) return 0;
  CopyTarget(packet->Target, name);
  packet->Command = KCM_CMD_REPLY;
  packet->Param = status;
  packet->Value = value;
  // The last byte of Data is never filled, so a text reply of any length
  // still ends with the NUL a fresh packet holds there.
  if (data != nullptr) std::memcpy(packet->Data, data, std::min(length, kDataSize - 1));
  return 1;
}

int FillValueReply(CommandPacket* packet, std::uint32_t value, const char* name) {
  if (packet == nullptr) return 0;
  packet->Command = KCM_CMD_REPLY;
  CopyTarget(packet->Target, name);
  packet->Param = KCM_OK;
  packet->Value = value;
  return 1;
}

int FillVersionReply(CommandPacket* packet, std::uint16_t major, std::uint16_t minor,
                     const char* name, const char* text) {
  if (packet == nullptr) return 0;
  packet->Command = KCM_CMD_REPLY;
  CopyTarget(packet->Target, name);
  packet->Param = KCM_OK;
  packet->Value = (static_cast<std::uint32_t>(major) << 16) | minor;
  std::memset(packet->Data, 0, kDataSize);
  if (text != nullptr) std::memcpy(packet->Data, text, BoundedLength(text, 255));
  return 1;
}

int AppendName(CommandPacket* reply, const char* name) {
  if (reply == nullptr || reply->Param != KCM_NAME_LIST || reply->Value == 0) return 0;
  // The slot follows the NUL that ends entry number Value.
  std::uint32_t nuls = 0;
  std::size_t slot = kDataSize;
  for (std::size_t i = 0; i < kDataSize; ++i) {
    if (reply->Data[i] == 0 && ++nuls == reply->Value) {
      slot = i + 1;
      break;
    }
  }
  if (name == nullptr) name = "";
  std::size_t length = BoundedLength(name, kTargetChars);
  if (slot >= kDataSize || kDataSize - slot < length + 1) return 0;
  std::memcpy(reply->Data + slot, name, length);
  reply->Data[slot + length] = 0;
  ++reply->Value;
  return 1;
}

}  // namespace velnaro

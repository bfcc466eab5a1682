// Locale facts: the native names of the languages that version resources
// name, as the system gives them through the A call, each in its language's
// own ANSI code page (Japanese in 932, Russian in 1251, French in 1252).
#include "platform/locale.h"

#include <cstring>
#include <string_view>

#include "platform/codepage.h"
#include "platform/common/version_resource.h"
#include "platform/error.h"

namespace platform {

namespace {

struct NativeName {
  LCID locale;
  std::string_view name;
};

// Several countries share a language's name; the Chinese ones differ by
// script.
constexpr NativeName kNativeNames[] = {
    {0x0401, "\xC7\xE1\xDA\xD1\xC8\xED\xC9"},          // Arabic, 1256
    {0x0402, "\xE1\xFA\xEB\xE3\xE0\xF0\xF1\xEA\xE8"},  // Bulgarian, 1251
    {0x0403, "catal\xE0"},
    {0x0404, "\xA4\xA4\xA4\xE5 (\xC1\x63\xC5\xE9)"},  // Chinese (Taiwan), 950
    {0x0405, "\xE8\x65\x9Atina"},                     // Czech, 1250
    {0x0406, "dansk"},
    {0x0407, "Deutsch"},
    {0x0408, "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC"},  // Greek, 1253
    {0x0409, "English"},
    {0x040A, "espa\xF1ol"},
    {0x040B, "suomi"},
    {0x040C, "fran\xE7\x61is"},
    {0x040D, "\xF2\xE1\xF8\xE9\xFA"},  // Hebrew, 1255
    {0x040E, "magyar"},
    {0x040F, "\xEDslenska"},
    {0x0410, "italiano"},
    {0x0411, "\x93\xFA\x96\x7B\x8C\xEA"},  // Japanese, 932
    {0x0412, "\xC7\xD1\xB1\xB9\xBE\xEE"},  // Korean, 949
    {0x0413, "Nederlands"},
    {0x0414, "norsk bokm\xE5l"},
    {0x0415, "polski"},
    {0x0416, "portugu\xEAs"},
    {0x0418, "rom\xE2n\xE3"},                  // Romanian, 1250
    {0x0419, "\xF0\xF3\xF1\xF1\xEA\xE8\xE9"},  // Russian, 1251
    {0x041A, "hrvatski"},
    {0x041B, "sloven\xE8ina"},
    {0x041D, "svenska"},
    {0x041E, "\xE4\xB7\xC2"},     // Thai, 874
    {0x041F, "T\xFCrk\xE7\x65"},  // Turkish, 1254
    {0x0421, "Indonesia"},
    {0x0422, "\xF3\xEA\xF0\xE0\xBF\xED\xF1\xFC\xEA\xE0"},  // Ukrainian, 1251
    {0x0424, "sloven\x9A\xE8ina"},
    {0x0425, "eesti"},
    {0x0426, "latvie\xF0u"},  // Latvian, 1257
    {0x0427, "lietuvi\xF8"},  // Lithuanian, 1257
    {0x042D, "euskara"},
    {0x043E, "Melayu"},
    {0x0804, "\xD6\xD0\xCE\xC4 (\xBC\xF2\xCC\xE5)"},  // Chinese (PRC), 936
    {0x0807, "Deutsch"},
    {0x0809, "English"},
    {0x080A, "espa\xF1ol"},
    {0x080C, "fran\xE7\x61is"},
    {0x0810, "italiano"},
    {0x0813, "Nederlands"},
    {0x0814, "norsk nynorsk"},
    {0x0816, "portugu\xEAs"},
    {0x081D, "svenska"},
    {0x0C04, "\xA4\xA4\xA4\xE5 (\xC1\x63\xC5\xE9\xA6\x72)"},  // Chinese (Hong Kong), 950
    {0x0C07, "Deutsch"},
    {0x0C09, "English"},
    {0x0C0A, "espa\xF1ol"},
    {0x0C0C, "fran\xE7\x61is"},
    {0x1004, "\xD6\xD0\xCE\xC4 (\xBC\xF2\xCC\xE5)"},  // Chinese (Singapore), 936
    {0x1009, "English"},
    {0x100C, "fran\xE7\x61is"},
    {0x1409, "English"},
    {0x7F, "Invariant Language"},
};

}  // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size) {
  if (size < 0 || (data == nullptr && size != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((type & ~LOCALE_NOUSEROVERRIDE) != LOCALE_SNATIVELANGNAME) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (locale == LOCALE_NEUTRAL || locale == LOCALE_USER_DEFAULT ||
      locale == LOCALE_SYSTEM_DEFAULT) {
    // The neutral and default locales stand for the machine's language,
    // which its code page tells.
    locale = common::LanguageOfCodePage(GetACP());
  }
  for (const NativeName& entry : kNativeNames) {
    if (entry.locale != locale) continue;
    const int needed = static_cast<int>(entry.name.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::memcpy(data, entry.name.data(), entry.name.size());
    data[entry.name.size()] = '\0';
    return needed;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

}  // namespace platform

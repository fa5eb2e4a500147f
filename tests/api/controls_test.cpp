// SPDX-License-Identifier: BSD-2-Clause
// The controls as the library describes them, and the one front end that
// cannot be made from that description: the Windows plug-in, whose sliders
// and check box carry their labels in Shift_JIS and their ranges as the
// header's macros. Its labels must say what the library's do.

#include <gtest/gtest.h>
#include <iconv.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "zidizaz/zidizaz.hpp"

namespace zidizaz {
namespace {

// The Shift_JIS (code page 932) bytes as UTF-8.
std::string utf8FromShiftJis(const std::string& bytes) {
    iconv_t convert = iconv_open("UTF-8", "CP932");
    if (convert == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
    std::string in = bytes;
    std::string out(bytes.size() * 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    const std::size_t done = iconv(convert, &from, &fromLeft, &to, &toLeft);
    iconv_close(convert);
    if (done == static_cast<std::size_t>(-1)) return "(not Shift_JIS)";
    out.resize(out.size() - toLeft);
    return out;
}

// The bytes of `constexpr char NAME[] = "\x8B\xAD" "\x93\x78";` in the plug-in's source.
std::string labelInPlugin(const std::string& source, const std::string& name) {
    const std::regex line("constexpr char " + name + R"(\[\] = ((?:"[^"]*"\s*)+);)");
    std::smatch found;
    if (!std::regex_search(source, found, line)) return "(no " + name + ")";
    std::string bytes;
    const std::string literal = found[1];
    for (std::size_t at = 0; at < literal.size(); ++at) {
        if (literal[at] == '\\' && at + 3 < literal.size() && literal[at + 1] == 'x') {
            bytes += static_cast<char>(std::stoi(literal.substr(at + 2, 2), nullptr, 16));
            at += 3;
        } else if (literal[at] != '"' && literal[at] != ' ') {
            bytes += literal[at];
        }
    }
    return bytes;
}

TEST(Controls, EveryControlIsDescribedAndThePluginSaysTheSame) {
    const struct {
        zidizaz_control_index index;
        const char* name;
        std::int32_t minimum, maximum, defaultValue;
        const char* pluginLabel;  // the plug-in's constant
    } controls[] = {
        {ZIDIZAZ_CONTROL_STRENGTH, "strength", ZIDIZAZ_STRENGTH_MIN, ZIDIZAZ_STRENGTH_MAX, ZIDIZAZ_STRENGTH_DEFAULT,
         "kStrengthLabel"},
        {ZIDIZAZ_CONTROL_THRESHOLD, "threshold", ZIDIZAZ_THRESHOLD_MIN, ZIDIZAZ_THRESHOLD_MAX,
         ZIDIZAZ_THRESHOLD_DEFAULT, "kThresholdLabel"},
        {ZIDIZAZ_CONTROL_MODE, "mode", ZIDIZAZ_MODE_MIN, ZIDIZAZ_MODE_MAX, ZIDIZAZ_MODE_DEFAULT, "kModeLabel"},
        {ZIDIZAZ_CONTROL_HIGH_BAND, "high-band", 0, 1, ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT, "kShowHighBandLabel"},
    };
    std::ifstream file(ZIDIZAZ_SOURCE_DIR "/plugin/filter_descriptor.cpp");
    ASSERT_TRUE(file) << "plugin/filter_descriptor.cpp";
    std::stringstream source;
    source << file.rdbuf();
    const zidizaz_settings defaults = defaultSettings();
    const std::int32_t fields[] = {defaults.strength, defaults.threshold, defaults.mode, defaults.show_high_band};
    for (const auto& expected : controls) {
        const zidizaz_control& described = control(expected.index);
        EXPECT_EQ(described.struct_size, sizeof(zidizaz_control));
        EXPECT_STREQ(described.name, expected.name);
        EXPECT_EQ(described.minimum, expected.minimum) << expected.name;
        EXPECT_EQ(described.maximum, expected.maximum) << expected.name;
        EXPECT_EQ(described.default_value, expected.defaultValue) << expected.name;
        EXPECT_EQ(described.default_value, fields[expected.index]) << expected.name << ": the default settings' own";
        EXPECT_GT(std::string(described.help).size(), 20u) << expected.name;
        EXPECT_EQ(utf8FromShiftJis(labelInPlugin(source.str(), expected.pluginLabel)), described.host_label)
            << expected.name;
    }
    EXPECT_EQ(zidizaz_control_at(ZIDIZAZ_CONTROL_COUNT), nullptr);
    EXPECT_EQ(zidizaz_control_at(-1), nullptr);
}

}  // namespace
}  // namespace zidizaz

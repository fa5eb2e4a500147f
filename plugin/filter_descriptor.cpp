// SPDX-License-Identifier: BSD-2-Clause
#include "plugin/filter_descriptor.h"

// For the controls' vocabulary only: the DLL does not link the library.
#include "zidizaz/zidizaz.h"

namespace zidizaz {
namespace {

// The host shows these labels as they are: NUL-terminated Shift_JIS (code
// page 932), written byte by byte so that the source file's own encoding
// cannot change them.
constexpr char kFilterName[] = "Zidizaz";
constexpr char kStrengthLabel[] = "\x8B\xAD" "\x93\x78";                                     // 強度
constexpr char kThresholdLabel[] = "\xE8\x87" "\x92\x6C";                                    // 閾値
constexpr char kModeLabel[] = "mode";
constexpr char kMarkedOnlyLabel[] = "\x83\x7D" "\x81\x5B" "\x83\x4E" "\x82\xCC" "\x82\xDD";  // マークのみ
constexpr char kShowHighBandLabel[] = "\x8D\x82" "\x88\xE6" "\x8A\x6D" "\x94\x46";           // 高域確認

constexpr const char* kSliderLabels[kSliderCount] = {kStrengthLabel, kThresholdLabel, kModeLabel};
// The host's sliders are where the library's ranges and defaults come from.
constexpr std::int32_t kSliderDefaults[kSliderCount] = {ZIDIZAZ_STRENGTH_DEFAULT, ZIDIZAZ_THRESHOLD_DEFAULT,
                                                        ZIDIZAZ_MODE_DEFAULT};
constexpr std::int32_t kSliderMinimums[kSliderCount] = {ZIDIZAZ_STRENGTH_MIN, ZIDIZAZ_THRESHOLD_MIN, ZIDIZAZ_MODE_MIN};
constexpr std::int32_t kSliderMaximums[kSliderCount] = {ZIDIZAZ_STRENGTH_MAX, ZIDIZAZ_THRESHOLD_MAX, ZIDIZAZ_MODE_MAX};

constexpr const char* kCheckBoxLabels[kCheckBoxCount] = {kMarkedOnlyLabel, kShowHighBandLabel};
// Both check boxes start off; the array lives in zero-initialised storage.
static_assert(ZIDIZAZ_SHOW_HIGH_BAND_DEFAULT == 0);
std::int32_t checkBoxDefaults[kCheckBoxCount];

}  // namespace

// constinit: the descriptor is complete in the image itself, so no code of
// the library has to run before the host reads it.
constinit FilterDescriptor filterDescriptor = {
    .flags = kFilterFlags,
    .unused4 = 0,
    .unused8 = 0,
    .name = kFilterName,
    .sliderCount = kSliderCount,
    .sliderLabels = kSliderLabels,
    .sliderDefaults = kSliderDefaults,
    .sliderMinimums = kSliderMinimums,
    .sliderMaximums = kSliderMaximums,
    .checkBoxCount = kCheckBoxCount,
    .checkBoxLabels = kCheckBoxLabels,
    .checkBoxDefaults = checkBoxDefaults,
    .frameCallback = processFrame,
    .initCallback = initFilter,
    .unused56 = {},
    .sliderValues = nullptr,
    .checkBoxValues = nullptr,
    .unused76 = {},
    .hostFunctions = nullptr,
    .unused100 = {},
};

}  // namespace zidizaz

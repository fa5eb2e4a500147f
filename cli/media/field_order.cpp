// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/field_order.h"

namespace zidizaz::cli {

AVFieldOrder filmFieldOrder(AVFieldOrder stated, const AVFrame& first) {
    if (stated != AV_FIELD_UNKNOWN) return stated;
    if (!first.interlaced_frame) return AV_FIELD_PROGRESSIVE;
    return first.top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
}

std::string interlacedVideoWarning(AVFieldOrder order) {
    if (order == AV_FIELD_PROGRESSIVE || order == AV_FIELD_UNKNOWN) return "";
    // TB and BT by the field coded first, as the warning has always named them.
    const bool topFirst = order == AV_FIELD_TT || order == AV_FIELD_TB;
    return std::string("the video is interlaced (") + (topFirst ? "top" : "bottom") +
           " field first); its frames are filtered as whole frames, both fields together";
}

}  // namespace zidizaz::cli

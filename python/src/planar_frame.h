// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A zidizaz_planar_frame to fill in by field name, started from the
// library's defaults (which set its struct_size).

#include "zidizaz/zidizaz.h"

namespace zidizaz::python {

inline zidizaz_planar_frame defaultPlanarFrame() {
    zidizaz_planar_frame frame;
    zidizaz_default_planar_frame(&frame);
    return frame;
}

}  // namespace zidizaz::python

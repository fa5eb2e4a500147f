// SPDX-License-Identifier: BSD-2-Clause
// The element's tests find the plug-in in the build tree, with a registry of
// their own beside it. Child processes (gst-launch-1.0, gst-inspect-1.0)
// inherit the same.
//
// In a sanitizer build the plug-in is instrumented and GStreamer's tools and
// plug-in scanner are not: they load it only with the sanitizer runtime
// preloaded (ZIDIZAZ_GST_TOOL_ENVIRONMENT). So the registry is brought up to
// date by gst-inspect-1.0 run that way, before this process reads it without
// scanning anything itself; the other plug-ins' own leaks stay out of this
// process's leak report that way too.

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class GStreamerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        GstElementFactory* factory = gst_element_factory_find("zidizaz");
        ASSERT_NE(factory, nullptr) << "the zidizaz element is not in " ZIDIZAZ_GST_PLUGIN_DIR;
        gst_object_unref(factory);
    }
};

}  // namespace

// LeakSanitizer: GLib allocates a table while the dynamic loader runs its
// initialisers and later drops the pointer to it. Nothing else is excused;
// telling that allocation apart needs whole stacks (GLib has no frame
// pointers).
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    g_setenv("GST_PLUGIN_PATH", ZIDIZAZ_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", ZIDIZAZ_GST_REGISTRY, TRUE);
    const std::string toolEnvironment = ZIDIZAZ_GST_TOOL_ENVIRONMENT;
    if (!toolEnvironment.empty()) {
        if (std::system((toolEnvironment + " gst-inspect-1.0 zidizaz >/dev/null").c_str()) != 0) return 1;
        g_setenv("GST_REGISTRY_UPDATE", "no", TRUE);
    }
    gst_init(&argc, &argv);
    ::testing::AddGlobalTestEnvironment(new GStreamerEnvironment);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}

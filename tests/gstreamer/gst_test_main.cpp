// The element's tests find the plug-in in the build tree, with a registry of
// their own beside it, and scan plug-ins in this process instead of GStreamer's
// helper process, so that a sanitizer build loads its instrumented plug-in in
// an instrumented process. Child processes (gst-launch-1.0, gst-inspect-1.0)
// inherit the same.

#include <gst/gst.h>
#include <gtest/gtest.h>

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
    g_setenv("GST_PLUGIN_PATH", ZIDIZAZ_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY", ZIDIZAZ_GST_REGISTRY, TRUE);
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    ::testing::InitGoogleTest(&argc, argv);
    gst_init(&argc, &argv);
    ::testing::AddGlobalTestEnvironment(new GStreamerEnvironment);
    const int status = RUN_ALL_TESTS();
    gst_deinit();
    return status;
}

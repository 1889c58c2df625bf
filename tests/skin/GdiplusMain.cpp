#include "tests/support/Canvas.h"

// GDI+ must run before the first PNG is decoded or drawn, as the program entry arranges.
namespace qortest {

static ::testing::Environment* const kGdiplus =
    ::testing::AddGlobalTestEnvironment(new qortest::GdiplusEnvironment);

}  // namespace qortest

// Hosting needs a single-threaded OLE apartment on the test thread, for the whole run.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

namespace qortest {

namespace {

class OleApartment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr))); }
    void TearDown() override { ::OleUninitialize(); }
};

::testing::Environment* const g_apartment = ::testing::AddGlobalTestEnvironment(new OleApartment);

}  // namespace

}  // namespace qortest

#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

namespace {

TEST(UniqueHandle, ClosesOnResetAndTransfersOwnershipOnMove) {
    qor::UniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    HANDLE raw = event.Get();
    qor::UniqueKernelHandle moved(std::move(event));
    EXPECT_FALSE(event);
    EXPECT_EQ(raw, moved.Get());
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
    moved.Reset();
    EXPECT_FALSE(::GetHandleInformation(raw, &flags));
}

TEST(UniqueHandle, FileTraitsTreatInvalidHandleValueAsEmpty) {
    qor::UniqueFile none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none);
    qor::UniqueFile file(::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(file);
}

}  // namespace

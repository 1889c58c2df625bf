/*
 * Checks that the owning wrappers close or hand over a handle at the right moment, and that BSTR
 * conversion keeps the whole text.
 */
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include "platform/UniqueBstr.h"

namespace qortest {

namespace {

TEST(UniqueHandle, ClosesOnResetAndTransfersOwnershipOnMove) {
    qor::UniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    HANDLE raw = event.Get();
    qor::UniqueKernelHandle moved(std::move(event));
    EXPECT_FALSE(event);
    EXPECT_EQ(raw, moved.Get());
    DWORD flags = 0;
    // This call succeeds only on an open handle, so it shows that the move kept the event open and
    // that Reset closed it.
    EXPECT_TRUE(::GetHandleInformation(raw, &flags));
    moved.Reset();
    EXPECT_FALSE(::GetHandleInformation(raw, &flags));
}

TEST(UniqueHandle, FileTraitsTreatInvalidHandleValueAsEmpty) {
    // CreateFileW reports failure with this value, not with null.
    qor::UniqueFile none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none);
    qor::UniqueFile file(::CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(file);
}

TEST(UniqueBstr, KeepsEveryUnitOfTheTextAndReadsNullAsEmpty) {
    // The explicit length keeps the text from ending at the embedded zero.
    const std::wstring text(L"a\0b", 3);
    const qor::UniqueBstr s = qor::MakeBstr(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(3u, ::SysStringLen(s.Get()));
    EXPECT_EQ(text, qor::BstrText(s.Get()));
    EXPECT_EQ(L"", qor::BstrText(nullptr));
}

}  // namespace

}  // namespace qortest

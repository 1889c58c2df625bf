// The program folder's lock name: one name for every spelling of the folder, another for any other.
#include "run/ProgramFolderLock.h"

#include <gtest/gtest.h>

namespace qortest {

TEST(ProgramFolderLockName, OneNamePerFolderWhateverItsCaseAndFinalSeparator) {
    const std::wstring name = qor::ProgramFolderLockName(L"C:\\Program Files\\Velmora\\Qor\\");
    EXPECT_EQ(name, qor::ProgramFolderLockName(L"c:\\PROGRAM FILES\\velmora\\qor"));
    EXPECT_EQ(name, qor::ProgramFolderLockName(L"C:\\Program Files\\Velmora\\Qor\\."));
    EXPECT_EQ(name, qor::ProgramFolderLockName(L"C:\\Program Files\\Velmora\\Sub\\..\\Qor\\"));
    EXPECT_NE(name, qor::ProgramFolderLockName(L"C:\\Program Files\\Velmora\\Qor2\\"));
    EXPECT_NE(name, qor::ProgramFolderLockName(L"D:\\Program Files\\Velmora\\Qor\\"));
    // Letters beyond ASCII fold too.
    EXPECT_EQ(qor::ProgramFolderLockName(L"C:\\Ä\\"), qor::ProgramFolderLockName(L"C:\\ä\\"));
    // A mutex name holds no backslash, and stays short whatever the path.
    EXPECT_EQ(std::wstring::npos, name.find(L'\\'));
    EXPECT_LT(qor::ProgramFolderLockName(L"C:\\" + std::wstring(2000, L'x')).size(), 64u);
}

}  // namespace qortest

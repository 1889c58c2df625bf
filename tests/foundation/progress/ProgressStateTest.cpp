/*
 * Checks how a progress record maps its own fraction from 0 to 1 onto a slice of its parent. A
 * child's slice starts where the parent stands at construction and ends at the given value, and a
 * report travels up through the parents to the root. Siblings must therefore be created in the
 * order of the work, each after the one before has reported.
 */
#include "foundation/progress/ProgressState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qortest {

using qor::ProgressState;
using qor::ReportProgress;

// With the slice 0.4 to 0.8, a report of 0.5 puts the parent at 0.4 + 0.5 * 0.4 = 0.6. NaN counts
// as 0.
TEST(ProgressState, ClampsReportsToZeroAndOneBeforeMapping) {
    struct Case {
        double reported, stored, parentAfter;
    } cases[] = {
        {1.7, 1.0, 0.8},  // child range 0.4 .. 0.8
        {-0.2, 0.0, 0.4},
        {0.5, 0.5, 0.6},
        {NAN, 0.0, 0.4},
    };
    for (const Case& c : cases) {
        ProgressState root;
        root.fraction = 0.4;
        ProgressState child(&root, 0.8);
        ReportProgress(&child, c.reported);
        EXPECT_DOUBLE_EQ(c.stored, child.Fraction()) << c.reported;
        EXPECT_DOUBLE_EQ(c.parentAfter, root.Fraction()) << c.reported;
    }
}

TEST(ProgressState, ChildStartsWhereItsParentStands) {
    ProgressState root;
    ReportProgress(&root, 0.25);
    ProgressState child(&root, 0.5);
    EXPECT_DOUBLE_EQ(0.25, child.rangeStart);
    EXPECT_DOUBLE_EQ(0.5, child.rangeEnd);
    EXPECT_DOUBLE_EQ(0.0, child.Fraction());
    ProgressState orphan(nullptr, 1.0);
    EXPECT_EQ(nullptr, orphan.parent);
    EXPECT_DOUBLE_EQ(0.0, orphan.rangeStart);
}

// Root -> channel 2 of 2 (the first channel reported nothing) -> download phase ending at 0.9 ->
// one record per file of two: the root stands at 0.45 after the first file and 0.9 after the second.
TEST(ProgressState, CarriesAFileDownloadUpToTheJobRoot) {
    ProgressState root;
    ProgressState firstChannel(&root, 0.5);
    // Since firstChannel reported nothing, the root is still at 0 and this slice is 0 to 1, not
    // 0.5 to 1.
    ProgressState secondChannel(&root, 1.0);
    ProgressState phase(&secondChannel, 0.9);

    ProgressState file1(&phase, 1.0 / 2);
    // Half of the first file is 0.25 of the phase, and 0.25 * 0.9 = 0.225 in the channel and the
    // root.
    ReportProgress(&file1, 0.5);
    EXPECT_DOUBLE_EQ(0.225, root.Fraction());
    ReportProgress(&file1, 1.0);
    EXPECT_DOUBLE_EQ(0.45, root.Fraction());

    // Must be built after file1 has finished: its start of 0.5 is read from the phase at this
    // moment.
    ProgressState file2(&phase, 2.0 / 2);
    EXPECT_DOUBLE_EQ(0.5, file2.rangeStart);
    ReportProgress(&file2, 1.0);
    EXPECT_DOUBLE_EQ(0.9, root.Fraction());
    EXPECT_DOUBLE_EQ(1.0, phase.Fraction());
    EXPECT_DOUBLE_EQ(0.9, secondChannel.Fraction());

    ReportProgress(&root, 1.0);
    EXPECT_DOUBLE_EQ(1.0, root.Fraction());
    ReportProgress(nullptr, 0.5);  // ignored
}

}  // namespace qortest

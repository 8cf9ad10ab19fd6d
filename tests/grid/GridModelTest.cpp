// The grid's model as Qt's views see it: consistent under the model tester through fills,
// ticks, sorts and shrinking, rows announced in batches, and its roles.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "tests/grid/GridFixture.h"

namespace gridtest {
namespace {

class GridModelTest : public GridTest {
  protected:
    void SetUp() override {
        Make(PostingState());
        model = widget->model();
        tester = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    QAbstractItemModel* model = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(GridModelTest, StaysConsistentThroughFillTickSortAndShrink) {
    Fill({{"0", "102", "30.00", "01/02/2026", "", "0"},
          {"0", "101", "-5.00", "01/01/2026", "张三", "1"},
          {"0", "103", "12", "12/31/2025", "", "2"}});
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->columnCount(), 6);

    Click(1, 2);  // tick by the user
    SetText(1, 3, "1");
    grid.SetCurrentRow(1);
    grid.SetCurrentColumn(0);
    grid.SetBlockEndRow(3);
    grid.SetBlockEndColumn(6);
    grid.SetSortKeyColumn(1, 3);
    grid.RunAction(25);
    EXPECT_EQ(ColumnTexts(3), (std::vector<std::string>{"-5.00", "12", "30.00"}));

    grid.SetRowCount(5);  // grows, announced later
    grid.SetRowCount(2);  // shrinks below what the view has
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 2);
    grid.SetRowCount(0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(grid.GetRowCount(), 0);
}

TEST_F(GridModelTest, RowsAddedOneAtATimeAreAnnouncedInOneInsertion) {
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (long k = 1; k <= 500; ++k) {
        grid.SetRowCount(k);
        grid.SetCurrentRow(k);
        for (long c = 1; c <= 6; ++c) {
            grid.SetCurrentColumn(c);
            grid.SetCellText(std::to_string(k * 10 + c));
        }
    }
    // The program sees every row at once; the view is told when the event loop runs.
    EXPECT_EQ(grid.GetRowCount(), 500);
    EXPECT_EQ(Text(2, 500), "5002");
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(inserted.count(), 0);
    QApplication::processEvents();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 499);
    EXPECT_EQ(model->rowCount(), 500);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0);  // texts written before the rows were shown

    // Writing a shown cell tells the view about that cell only.
    SetText(3, 7, "x");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), model->index(6, 2));
    EXPECT_EQ(model->index(6, 2).data().toString(), "x");
}

TEST_F(GridModelTest, SyncViewShowsPendingRowsAtOnce) {
    grid.SetRowCount(3);
    EXPECT_EQ(model->rowCount(), 0);
    widget->SyncView();
    EXPECT_EQ(model->rowCount(), 3);
}

TEST_F(GridModelTest, RolesHeadersAndFlags) {
    Fill({{"1", "101", "12.50", "01/01/2026", "张三", "0"}});
    const QModelIndex tick = model->index(0, 0), name = model->index(0, 4);
    EXPECT_EQ(tick.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(tick.data(Qt::DisplayRole).isValid());  // the box only, no "1"
    EXPECT_TRUE(tick.flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(tick.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(name.data().toString(), QString::fromUtf8("张三"));
    EXPECT_FALSE(name.data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(name.flags() & (Qt::ItemIsUserCheckable | Qt::ItemIsEditable));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QString::fromUtf8("房号"));
    EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), "1");

    // The view's own check-state write is the user's toggle.
    EXPECT_TRUE(model->setData(tick, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(Text(1, 1), "0");
    EXPECT_FALSE(model->setData(name, "x", Qt::EditRole));
    EXPECT_EQ(events, (std::vector<std::string>{"check 1,1 0"}));
}

}  // namespace
}  // namespace gridtest

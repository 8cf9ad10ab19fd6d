// What an Update writes on a table whose defaults are not the record's starting values: every
// field assigned after AddNew (zeros and empty texts too), assigned fields over NULL columns
// after Edit, never a field left alone; and a field copied from one record to another carries
// the value, or the NULL, it holds.
#include <optional>

#include "platform/db/Fields.h"
#include "tests/db/DbFixture.h"

namespace {

// SLOT: a default of 9, 'x' or an old date where the record starts at 0, "" or not set, and
// columns with no default at all.
const char* kSlotColumns =
    "(id integer primary key, nine smallint default 9, bare integer, word varchar(20) "
    "default 'x', noted varchar(20), stamp timestamp default '1999-09-09 09:09:09', "
    "amount numeric(12,2))";

class CSlotTbl : public CRecordset {
  public:
    explicit CSlotTbl(CDatabase* db) : CRecordset(db) { m_nFields = 7; }
    kv::db::NumberField<int32_t> Id;
    kv::db::NumberField<uint8_t> Nine;
    kv::db::NumberField<int> Bare;
    kv::db::TextField Word;
    kv::db::TextField Noted;
    kv::db::DateField Stamp;
    kv::db::TextField Amount;

    std::string GetDefaultSQL() override { return "[dbo].[SLOT]"; }
    void DoFieldExchange(CFieldExchange* pFX) override {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, "[Id]", Id);
        RFX_Byte(pFX, "[Nine]", Nine);
        RFX_Int(pFX, "[Bare]", Bare);
        RFX_Text(pFX, "[Word]", Word);
        RFX_Text(pFX, "[Noted]", Noted);
        RFX_Date(pFX, "[Stamp]", Stamp);
        RFX_Text(pFX, "[Amount]", Amount);
    }
};

using Stored = std::vector<std::optional<std::string>>;

class SlotTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        Native("CREATE TABLE " + Table("slot") + " " + kSlotColumns);
    }
    // A row of every column: id, nine, bare, word, noted, stamp, amount as SQL literals.
    void Insert(const std::string& values) {
        Native("INSERT INTO " + Table("slot") +
               " (id, nine, bare, word, noted, stamp, amount) VALUES (" + values + ")");
    }
    // nine, bare, word, noted, stamp, amount of one row, as stored (NULL as nullopt).
    Stored Row(int id) {
        auto rows = tdb_.Query("SELECT nine, bare, word, noted, stamp, amount FROM " +
                               Table("slot") + " WHERE id = " + std::to_string(id));
        if (rows.size() != 1) return {};
        Stored r = rows[0];
        if (r[4]) r[4] = r[4]->substr(0, 19);
        if (r[5]) r[5] = std::to_string(std::atoi(r[5]->c_str()));
        return r;
    }
    // Positions the set on the row with this key.
    void On(CSlotTbl& set, int id) {
        set.m_strFilter = "Id=" + std::to_string(id);
        if (set.IsOpen())
            set.Requery();
        else
            set.Open(CRecordset::dynaset);
        ASSERT_EQ(set.GetRecordCount(), 1);
    }
};

const std::nullopt_t null = std::nullopt;

TEST_F(SlotTest, AdditionWritesEveryAssignedFieldAndLeavesTheRestToTheDefaults) {
    CSlotTbl set(db_.get());
    set.m_strFilter = "Id=0";
    set.Open(CRecordset::dynaset);
    set.AddNew();
    set.Id = 1;
    set.Nine = 0;   // the starting value, into a column whose default is 9
    set.Word = "";  // likewise over 'x'
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Row(1), (Stored{"0", null, "", null, "1999-09-09 09:09:09", null}));

    // A change that bypasses the assignment is still written.
    set.AddNew();
    set.Id = 2;
    static_cast<std::string&>(set.Noted) = "raw";
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Row(2), (Stored{"9", null, "x", "raw", "1999-09-09 09:09:09", null}));
}

TEST_F(SlotTest, EditWritesAssignedFieldsOverNullsAndLeavesOtherNullsAlone) {
    Insert("1, NULL, NULL, NULL, NULL, NULL, NULL");
    CSlotTbl set(db_.get());
    On(set, 1);
    // NULL reads as 0, "" and not set.
    EXPECT_EQ(set.Nine, 0);
    EXPECT_EQ(set.Bare, 0);
    EXPECT_EQ(set.Word, "");
    EXPECT_FALSE(set.Stamp.IsSet());
    set.Edit();
    set.Bare = 0;
    set.Word = "";
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Row(1), (Stored{null, "0", "", null, null, null}));
    // The current row holds what was written and NULL where nothing was: a second edit of
    // the same row again writes an assignment over a NULL.
    set.Edit();
    set.Nine = 0;
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Row(1), (Stored{"0", "0", "", null, null, null}));
}

TEST_F(SlotTest, EditLeavesAFieldAssignedItsOwnValueUnwritten) {
    Native("INSERT INTO " + Table("slot") + " (id, nine, bare, word) VALUES (1, 5, 6, 'w')");
    CSlotTbl set(db_.get());
    On(set, 1);
    set.Edit();
    set.Nine = 5;
    set.Word = "w";
    set.Bare = 7;
    // Another workstation changes the unchanged columns meanwhile: they must stay its values.
    Native("UPDATE " + Table("slot") + " SET nine = 8, word = 'v' WHERE id = 1");
    ASSERT_TRUE(set.Update());
    EXPECT_EQ(Row(1), (Stored{"8", "7", "v", null, "1999-09-09 09:09:09", null}));
}

TEST_F(SlotTest, CopiedFieldsCarryTheirValuesAndTheirNulls) {
    Insert("1, 0, NULL, '', NULL, NULL, NULL");
    CSlotTbl from(db_.get());
    On(from, 1);
    CSlotTbl to(db_.get());
    to.m_strFilter = "Id=0";
    to.Open(CRecordset::dynaset);
    to.AddNew();
    const std::string_view except[] = {"[Id]"};
    kv::db::AssignFields(to, from, except);
    to.Id = 2;
    ASSERT_TRUE(to.Update());
    // The 0 and "" over the defaults 9 and 'x'; a NULL amount is not written as "", which a
    // numeric column would refuse; the NULL date over a default date.
    EXPECT_EQ(Row(2), (Stored{"0", null, "", null, null, null}));

    // A copied NULL assigned afterwards is a value again.
    to.AddNew();
    kv::db::AssignFields(to, from, except);
    to.Id = 3;
    to.Bare = 0;
    ASSERT_TRUE(to.Update());
    EXPECT_EQ(Row(3), (Stored{"0", "0", "", null, null, null}));
}

}  // namespace

// Database functions with result, out and in-out parameters, and plain statements.
#include "tests/db/DbFixture.h"

using db::FieldType;
using db::ParamDir;

// Adds three plpgsql functions to the company database on top of the base fixture. dl_has returns
// a boolean, null for 'none', and raises for 'boom'. dl_next changes an in-out parameter, and
// dl_make sets an out parameter.
class FunctionTest : public DataLayerTest {
  protected:
    void SetUp() override {
        DataLayerTest::SetUp();
        // If the base setup failed fatally, the functions are not created.
        if (HasFatalFailure()) return;
        testenv::exec(testenv::companyDb(), R"SQL(
            create or replace function dl_has(p_k date, p_nr text) returns boolean language plpgsql as $$
            begin
              if p_nr = 'none' then return null; end if;
              if p_nr = 'boom' then raise exception 'Documentul % nu exista', p_nr; end if;
              return exists(select 1 from dl_item where k = p_k and nr = p_nr);
            end $$;
            create or replace function dl_next(p_kind text, inout p_nr text, p_note text) language plpgsql as $$
            begin p_nr := coalesce(p_nr, 'N') || '-' || p_kind || '-' || length(p_note); end $$;
            create or replace function dl_make(p_k date, out p_out text) language plpgsql as $$
            begin p_out := to_char(p_k, 'YYYYMMDD') || 'ș'; end $$;
        )SQL");
    }
};

TEST_F(FunctionTest, ResultOutAndInOutParametersHoldTheOutputs) {
    db::StoredFunction has("dl_has");
    has.connection = &con;
    has.setSql("SELECT dl_has(:p_k, :p_nr)");
    // The Result parameter is declared first; it receives the function's return value, not an
    // argument.
    has.params().add("result", FieldType::Boolean, ParamDir::Result);
    has.params().add("p_k", FieldType::Date);
    has.params().add("p_nr", FieldType::Memo);
    struct Case {
        QString nr;
        QVariant expected;
    } cases[] = {{"A1", true}, {"Z9", false}, {"none", QVariant()}};
    for (const Case& c : cases) {
        // "P_K" differs in case from the declared "p_k"; the lookup ignores case.
        has.paramByName("P_K").value = QDate(2024, 6, 12);
        has.paramByName("p_nr").value = c.nr;
        has.execute();
        EXPECT_EQ(has.paramByName("result").value, c.expected) << c.nr.toStdString();
    }

    db::StoredFunction next("dl_next");
    next.connection = &con;
    next.setSql("SELECT dl_next(:p_kind, :p_nr, :p_note)");
    next.params().add("p_kind", FieldType::Memo);
    next.params().add("p_nr", FieldType::Memo, ParamDir::InOut);
    next.params().add("p_note", FieldType::Memo);
    next.paramByName("p_kind").value = QString("AVZ_C");
    // With p_nr null, coalesce gives 'N', and the empty note has length 0, so the result is
    // "N-AVZ_C-0".
    next.paramByName("p_nr").value = QVariant();  // cleared before the call
    next.paramByName("p_note").value = QString("");
    next.execute();
    EXPECT_EQ(next.paramByName("p_nr").value.toString(), "N-AVZ_C-0");

    db::StoredFunction make("dl_make");
    make.connection = &con;
    make.setSql("SELECT dl_make(:p_k)");
    make.params().add("p_k", FieldType::Date);
    make.params().add("p_out", FieldType::Memo, ParamDir::Out);
    make.paramByName("p_k").value = QDate(2024, 6, 13);
    make.execute();
    // to_char gives 20240613 for the date; the appended non-ASCII letter checks that the out value
    // is decoded as UTF-8.
    EXPECT_EQ(make.paramByName("p_out").value.toString(), QString::fromUtf8("20240613ș"));
}

// The text of the plpgsql raise comes back as the error's message exactly, with nothing added. p_k
// and p_nr are not added with add(); they are reached through paramByName after setSql.
TEST_F(FunctionTest, TheServersMessageReachesTheCaller) {
    db::StoredFunction has("dl_has");
    has.connection = &con;
    has.setSql("SELECT dl_has(:p_k, :p_nr)");
    has.params().add("result", FieldType::Boolean, ParamDir::Result);
    has.paramByName("p_k").value = QDate(2024, 6, 12);
    has.paramByName("p_nr").value = QString("boom");
    try {
        has.execute();
        FAIL();
    } catch (const db::Error& e) {
        EXPECT_EQ(e.message(), QString("Documentul boom nu exista"));
    }
}

// A Statement runs plain SQL with bound parameters and reports rowsAffected. The quoted value
// matches no row (0 rows), while the real number deletes exactly one.
TEST_F(FunctionTest, StatementsRunWithParametersOnly) {
    db::Statement del("PgSQLStergeUnDoc");
    del.connection = &con;
    del.setSql("delete from dl_item where k = :pDataDoc and kind = :pTipDoc and nr = :pNrDoc ;");
    del.paramByName("pDataDoc").value = QDate(2024, 6, 13);
    del.paramByName("pTipDoc").value = QString("Cmd_C");
    // a value that looks like SQL stays a value
    del.paramByName("pNrDoc").value = QString("A2' or '1'='1");
    del.execute();
    EXPECT_EQ(del.rowsAffected(), 0);
    del.paramByName("pNrDoc").value = QString("A2");
    del.execute();
    EXPECT_EQ(del.rowsAffected(), 1);
}

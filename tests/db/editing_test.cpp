// Editable single-table queries: generated insert, update and delete by primary key.
#include "tests/db/DbFixture.h"

using db::FieldDef;
using db::FieldType;

namespace {
QString scalar(db::Connection& con, const QString& sql, const QVariantList& args = {}) {
    db::Query q("scalar");
    q.connection = &con;
    q.setSql(sql);
    for (int i = 0; i < args.size(); ++i) q.params().list()[i].value = args[i];
    q.open();
    return q.isEmpty()
               ? QStringLiteral("<none>")
               : (q.valueAt(0, 0).isNull() ? QStringLiteral("<null>") : q.valueAt(0, 0).toString());
}
}  // namespace

// Runs one row through insert, update, a change of key and delete. After each step it checks the
// table itself through scalar, not just the dataset.
TEST_F(DataLayerTest, RouteRoundTripWithReadBackAndDefaults) {
    db::Query ruta("dsRuta");
    ruta.connection = &con;
    ruta.setSql("select * from ruta order by ruta ;");
    ruta.setFieldDefs({FieldDef::str("ruta", 50, true), FieldDef::str("den_ruta", 100, true),
                       FieldDef::str("eu_punct_lucru", 50, true),
                       FieldDef::of("discontinued", FieldType::Boolean)});
    ruta.readBack = true;
    ruta.onNewRecord = [](db::Dataset& ds) {
        ds.setValue("eu_punct_lucru", QString("SEDIUL CENTRAL"));
    };
    // The table to write to comes from the select's text, before the dataset is even opened.
    EXPECT_EQ(ruta.updatingTable(), "ruta");
    ruta.open();
    // Kept so the end of the test can confirm that insert followed by delete leaves the row count
    // as it was.
    const int before = ruta.recordCount();

    ruta.append();
    EXPECT_EQ(ruta.asString("eu_punct_lucru"), "SEDIUL CENTRAL");  // before anything is typed
    ruta.setValue("ruta", QString("ZZ Test"));
    // den_ruta is required: refused before anything is written
    EXPECT_THROW(ruta.post(), db::Error);
    EXPECT_EQ(scalar(con, "select count(*) from ruta where ruta = 'ZZ Test'"), "0");
    // The apostrophe checks that the written text keeps its quote when read back from the table.
    ruta.setValue("den_ruta", QString("Ruta de test 'x'"));
    ruta.post();
    EXPECT_EQ(ruta.state(), db::Dataset::State::Browse);
    // read back: the table's default for discontinued shows at once
    EXPECT_FALSE(ruta.isNull("discontinued"));
    EXPECT_EQ(scalar(con, "select den_ruta from ruta where ruta = 'ZZ Test'"), "Ruta de test 'x'");

    ruta.edit();
    ruta.setValue("den_ruta", QString("Alt nume"));
    ruta.post();
    EXPECT_EQ(scalar(con, "select den_ruta from ruta where ruta = 'ZZ Test'"), "Alt nume");

    // the key itself can change: the row is found by its old key
    ruta.edit();
    ruta.setValue("ruta", QString("ZZ Test 2"));
    ruta.post();
    EXPECT_EQ(scalar(con, "select count(*) from ruta where ruta in ('ZZ Test', 'ZZ Test 2')"), "1");

    ruta.remove();
    EXPECT_EQ(scalar(con, "select count(*) from ruta where ruta like 'ZZ Test%'"), "0");
    EXPECT_EQ(ruta.recordCount(), before);
}

// Checks that cancel undoes an edit and drops an appended row. It also checks that a post refused
// by the server keeps the row in Edit state with the typed value.
TEST_F(DataLayerTest, CancelDropsTheEditAndAFailedPostStaysInEditMode) {
    db::Query ruta("dsRuta");
    ruta.connection = &con;
    ruta.setSql("select * from ruta order by ruta ;");
    ruta.setFieldDefs({FieldDef::str("ruta", 50, true), FieldDef::str("den_ruta", 100, true),
                       FieldDef::str("eu_punct_lucru", 50, true),
                       FieldDef::of("discontinued", FieldType::Boolean)});
    ruta.open();
    // At least two rows are needed, because the first row's key is reused on the second to make a
    // duplicate.
    ASSERT_GE(ruta.recordCount(), 2);
    const QString first = ruta.asString("ruta"), den = ruta.asString("den_ruta");
    ruta.edit();
    ruta.setValue("den_ruta", QString("schimbat"));
    ruta.cancel();
    EXPECT_EQ(ruta.asString("den_ruta"), den);

    ruta.append();
    const int rows = ruta.recordCount();
    ruta.cancel();
    // Cancelling an append removes the row append added, so the count falls by one.
    EXPECT_EQ(ruta.recordCount(), rows - 1);

    // a duplicate key: the server refuses, the row stays in edit mode with what was typed
    ruta.next();
    ruta.edit();
    ruta.setValue("ruta", first);
    EXPECT_THROW(ruta.post(), db::Error);
    EXPECT_EQ(ruta.state(), db::Dataset::State::Edit);
    EXPECT_EQ(ruta.asString("ruta"), first);
    // Leaves Edit state so the dataset ends in Browse with the refused change dropped.
    ruta.cancel();
}

// With emptyStringAsNull on, an empty string set on a field is posted as NULL, and the dataset
// also shows it as null after the post.
TEST_F(DataLayerTest, WorkPointWritesEmptyTextAsNull) {
    db::Query pl("dsPartPctLucruKalvo");
    pl.connection = &con;
    pl.setSql(
        "select * from partener_punct_lucru where partener = :pPartener order by "
        "localit_punct_lucru asc ;");
    pl.setFieldDefs({FieldDef::str("partener", 100, true),
                     FieldDef::str("partener_punct_lucru", 50, true),
                     FieldDef::str("localit_punct_lucru", 30),
                     FieldDef::of("discontinued", FieldType::Boolean, true),
                     FieldDef::str("ruta", 50), FieldDef::str("cod_partener_punct_lucru", 23)});
    // Applies to every string field of this dataset, not just to ruta.
    pl.emptyStringAsNull = true;
    pl.setParam("pPartener", QString("KALVO MARKET SRL"));
    pl.open();
    ASSERT_GT(pl.recordCount(), 0);
    const QString name = pl.asString("partener_punct_lucru");
    pl.edit();
    pl.setValue("ruta", QString(""));
    pl.setValue("cod_partener_punct_lucru", QString("K-001"));
    pl.post();
    EXPECT_TRUE(pl.isNull("ruta"));
    // The coalesce turns a NULL into "<null>", so the joined text shows both columns in one value;
    // the row's name travels as the :n parameter.
    EXPECT_EQ(scalar(con,
                     "select coalesce(ruta, '<null>') || '|' || cod_partener_punct_lucru from "
                     "partener_punct_lucru "
                     "where partener = 'KALVO MARKET SRL' and partener_punct_lucru = :n",
                     {name}),
              "<null>|K-001");
}

// A dataset marked readOnly refuses both edit and append. A field marked readOnly refuses setValue
// while the other fields can still be changed and posted.
TEST_F(DataLayerTest, ReadOnlyDatasetsAndFieldsRefuseChanges) {
    db::Query q("dsKalvoFact");
    q.connection = &con;
    q.setSql("select * from dl_item order by nr");
    q.setFieldDefs(itemFields());
    q.readOnly = true;
    q.open();
    EXPECT_THROW(q.edit(), db::Error);
    EXPECT_THROW(q.append(), db::Error);

    db::Query r("dsItems");
    r.connection = &con;
    r.setSql("select * from dl_item order by nr");
    auto defs = itemFields();
    defs[3].readOnly = true;  // name
    r.setFieldDefs(defs);
    r.open();
    EXPECT_THROW(r.setValue("name", QString("x")), db::Error);
    r.setValue("qty", 9.25);  // starts the edit
    r.post();
    // 9.25 is exact in binary, so its text comes back from the table with no rounding.
    EXPECT_EQ(scalar(con, "select qty from dl_item where nr = 'A1'"), "9.25");
}

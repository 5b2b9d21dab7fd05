// The customer-order and EDI data modules against the test company database: the order list,
// the detail queries following it, the editable routes and work points, the statements and the
// database functions with their parameters as the commands set them.

#include <QDate>

#include "connection/u_dmCon.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "platform/db/Filter.h"
#include "tests/orders/OrdersFixture.h"

namespace {

// Every helper and check below goes to the test company database.
QString company() { return testenv::companyDb(); }

// Params fill $1, $2 and so on in order. Callers test isNull() on the result to tell a SQL null
// from a value.
QString sqlScalar(const QString& sql, const QStringList& params = {}) {
    return testenv::scalar(company(), sql, params);
}

// The date of a document, as the database holds it.
QDate docDate(const QString& tip, const QString& nr) {
    // data_doc is cast to text so the date comes in ISO form, which Qt::ISODate parses.
    return QDate::fromString(
        sqlScalar("select data_doc::text from doc where tip_doc = $1 and nr_doc = $2", {tip, nr}),
        Qt::ISODate);
}

void openOrders(const QString& department) {
    db::Query& ds = dmKalvo->dsDocKalvo;
    // Five days back through today, the same window as the default daysBack of expectedOrders, so
    // their counts can be compared.
    ds.setParam("pDataIncep", QDate::currentDate().addDays(-5));
    ds.setParam("pDataSf", QDate::currentDate());
    ds.setParam("pPartener", "KALVO MARKET SRL");
    ds.setParam("pCodPartenerDepartament", department);
    // An already open list is refreshed rather than opened again, so the helper can run twice in
    // one test.
    if (ds.isOpen())
        ds.refresh();
    else
        ds.open();
}

}  // namespace

using DataModulesTest = OrdersTest;

TEST_F(DataModulesTest, OrderListShowsTheDeclaredFieldsAndNullKeysOfMissingDocuments) {
    openOrders("101");
    db::Query& ds = dmKalvo->dsDocKalvo;
    // Same department and same window on both sides, so the counts agree only if the list selects
    // what the view selects.
    EXPECT_EQ(ds.recordCount(), expectedOrders("101").size());

    // The CSV export copies the fields in this order.
    QStringList names;
    for (const db::FieldDef& f : ds.fieldDefs()) names << f.name;
    EXPECT_EQ(names, QStringList({"data_doc",
                                  "tip_doc",
                                  "nr_doc",
                                  "partener",
                                  "partener_punct_lucru",
                                  "cod_partener_departament",
                                  "data_inchidere",
                                  "data_livrare",
                                  "data_doc_avzc",
                                  "tip_doc_avzc",
                                  "nr_doc_avzc",
                                  "data_stoc",
                                  "data_listare_avzc",
                                  "data_nir_client",
                                  "data_doc_factc",
                                  "tip_doc_factc",
                                  "nr_doc_factc",
                                  "data_edi_cmdc",
                                  "data_listare_factc",
                                  "data_edi_factc",
                                  "ruta",
                                  "obs_cmd",
                                  "obs_avz"}));

    // Declared required, yet null for an order without delivery note.
    ASSERT_TRUE(ds.locate("nr_doc", "700001"));
    // Order 700001 has neither note nor invoice, so every joined note and invoice column is null.
    EXPECT_TRUE(ds.isNull("data_doc_avzc"));
    EXPECT_TRUE(ds.isNull("nr_doc_avzc"));
    EXPECT_TRUE(ds.isNull("data_doc_factc"));

    // Order 700009 has note 900009 and invoice 500009 of type FactCI, and its note has a stock
    // date.
    ASSERT_TRUE(ds.locate("nr_doc", "700009"));
    EXPECT_EQ(ds.asString("nr_doc_avzc"), "900009");
    EXPECT_EQ(ds.asString("tip_doc_factc"), "FactCI");
    EXPECT_EQ(ds.asString("nr_doc_factc"), "500009");
    EXPECT_FALSE(ds.isNull("data_stoc"));

    // A refresh runs the last search again and can still show the order without a note.
    ds.refresh();
    // The order without a note is still found after the refresh, its note columns still null.
    EXPECT_TRUE(ds.locate("nr_doc", "700001"));
    EXPECT_TRUE(ds.isNull("data_doc_avzc"));
}

TEST_F(DataModulesTest, DetailQueriesFollowTheCurrentOrderAndSkipMissingDocuments) {
    openOrders("101");
    db::Query& ds = dmKalvo->dsDocKalvo;
    db::Query* details[] = {&dmKalvo->dsDocPozCmdCKalvo, &dmKalvo->dsDocPozAvzCKalvo,
                            &dmKalvo->dsDocPozFactCIKalvo, &dmKalvo->dsDocAvzC_Kalvo};
    // 700009 is made current before the detail queries open, so each one loads that order's
    // documents first.
    ASSERT_TRUE(ds.locate("nr_doc", "700009"));
    for (db::Query* q : details) q->open();

    // Counts by type and number only, without the date.
    const auto lineCount = [](const QString& tip, const QString& nr) {
        return sqlScalar("select count(*) from doc_poz where tip_doc = $1 and nr_doc = $2",
                         {tip, nr})
            .toInt();
    };
    EXPECT_EQ(dmKalvo->dsDocPozCmdCKalvo.recordCount(), lineCount("Cmd_C", "700009"));
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.recordCount(), lineCount("AVZ_C", "900009"));
    EXPECT_EQ(dmKalvo->dsDocPozFactCIKalvo.recordCount(), lineCount("FactCI", "500009"));
    // Without this the note comparison would also pass with both sides at zero.
    EXPECT_GT(dmKalvo->dsDocPozAvzCKalvo.recordCount(), 0);
    EXPECT_EQ(dmKalvo->dsDocPozFactCIKalvo.asString("nr_doc"), "500009");
    ASSERT_EQ(dmKalvo->dsDocAvzC_Kalvo.recordCount(), 1);
    EXPECT_EQ(dmKalvo->dsDocAvzC_Kalvo.asString("partener_punct_lucru"),
              sqlScalar("select partener_punct_lucru from doc where nr_doc = '900009'"));
    // Lines come in line-number order.
    int previous = 0;
    for (dmKalvo->dsDocPozCmdCKalvo.first(); !dmKalvo->dsDocPozCmdCKalvo.eof();
         dmKalvo->dsDocPozCmdCKalvo.next()) {
        // scv must rise strictly; previous starts at 0, so the first line needs an scv above 0.
        EXPECT_GT(dmKalvo->dsDocPozCmdCKalvo.asInteger("scv"), previous);
        previous = dmKalvo->dsDocPozCmdCKalvo.asInteger("scv");
    }

    // An order without note or invoice: those queries are empty and ask the server nothing.
    const long long avzRuns = dmKalvo->dsDocPozAvzCKalvo.executions();
    const long long factRuns = dmKalvo->dsDocPozFactCIKalvo.executions();
    ASSERT_TRUE(ds.locate("nr_doc", "700001"));
    EXPECT_EQ(dmKalvo->dsDocPozCmdCKalvo.recordCount(), lineCount("Cmd_C", "700001"));
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.recordCount(), 0);
    EXPECT_EQ(dmKalvo->dsDocPozFactCIKalvo.recordCount(), 0);
    EXPECT_EQ(dmKalvo->dsDocAvzC_Kalvo.recordCount(), 0);
    EXPECT_EQ(dmKalvo->dsDocPozAvzCKalvo.executions(), avzRuns);
    EXPECT_EQ(dmKalvo->dsDocPozFactCIKalvo.executions(), factRuns);

    // Closed, they follow nothing.
    for (db::Query* q : details) q->close();
    // sessionsOpened counts every session ever opened; the same count after the move means the
    // closed queries did not reach the server.
    const long long sessions = db::Connection::sessionsOpened();
    ASSERT_TRUE(ds.locate("nr_doc", "700009"));
    EXPECT_EQ(db::Connection::sessionsOpened(), sessions);
}

TEST_F(DataModulesTest, NewRouteStartsAtHeadOfficeAndIsReadBackAfterPosting) {
    db::Query& ruta = dmKalvo->dsRuta;
    ruta.open();
    const int before = ruta.recordCount();
    // A new row is prefilled with the head-office work point only; route, name and discontinued
    // start null.
    ruta.append();
    EXPECT_EQ(ruta.asString("eu_punct_lucru"), "SEDIUL CENTRAL");
    EXPECT_TRUE(ruta.isNull("ruta"));
    EXPECT_TRUE(ruta.isNull("den_ruta"));
    EXPECT_TRUE(ruta.isNull("discontinued"));
    ruta.setValue("ruta", "Est");
    ruta.setValue("den_ruta", "Ruta Est");
    ruta.post();

    // Read from the table, not the query, so this proves the prefilled value was posted.
    EXPECT_EQ(sqlScalar("select eu_punct_lucru from ruta where ruta = 'Est'"), "SEDIUL CENTRAL");
    // The column's default, set by the database, shows without a refresh.
    EXPECT_FALSE(ruta.isNull("discontinued"));
    EXPECT_FALSE(ruta.asBoolean("discontinued"));
    ruta.refresh();
    // After a refresh the list holds exactly one more row than before the append.
    EXPECT_EQ(ruta.recordCount(), before + 1);
}

TEST_F(DataModulesTest, WorkPointFilterIgnoresCaseAndEmptyTextIsStoredAsNull) {
    db::Query& pl = dmKalvo->dsPartPctLucruKalvo;
    pl.setParam("pPartener", "KALVO MARKET SRL");
    pl.open();
    // The list holds every work point of the customer, no more and no fewer.
    EXPECT_EQ(pl.recordCount(),
              sqlScalar("select count(*) from partener_punct_lucru where partener = "
                        "'KALVO MARKET SRL'")
                  .toInt());

    // The work points come by locality, those without one last (the stores of one town in no
    // particular order among themselves).
    const auto shownColumn = [&pl](const char* field) {
        QStringList out;
        // Walks from first to eof, so the cursor is left past the last row.
        for (pl.first(); !pl.eof(); pl.next()) out << pl.asString(field);
        return out;
    };
    QStringList byLocality;
    // coalesce turns a missing locality into an empty string for the comparison; PostgreSQL sorts
    // nulls last in an ascending order, which puts work points without a locality at the end, as
    // the list does.
    for (const QStringList& row :
         testenv::query(company(),
                        "select coalesce(localit_punct_lucru, '') from partener_punct_lucru "
                        "where partener = 'KALVO MARKET SRL' order by localit_punct_lucru"))
        byLocality << row.first();
    EXPECT_EQ(shownColumn("localit_punct_lucru"), byLocality);
    // Stored in another order than the list's: the list's order is the query's doing.
    EXPECT_NE(testenv::query(company(),
                             "select localit_punct_lucru from partener_punct_lucru where "
                             "partener = 'KALVO MARKET SRL'")
                  .first()
                  .first(),
              byLocality.first());

    // The filter-record handler makes every filter ignore case, even after the option was
    // turned off: the window's expression alone decides.
    struct Case {
        const char* expression;
        QStringList localities;  // in list order
        QStringList names;       // sorted
    } cases[] = {
        {"partener_punct_lucru = 'kalvo brasov*'",
         {"Brașov", "Brașov"},
         {"KALVO Brasov Centru", "KALVO Brasov Tractorul"}},
        {"partener_punct_lucru = 'KALVO BRASOV*'",
         {"Brașov", "Brașov"},
         {"KALVO Brasov Centru", "KALVO Brasov Tractorul"}},
        {"partener_punct_lucru = 'kalvo d''alba*'", {"Alba Iulia"}, {"KALVO D'Alba Iulia"}},
        {"partener_punct_lucru = 'kalvo p*'",
         {"Pitești", "Ploiești", "Ploiești", ""},
         {"KALVO Pitesti", "KALVO Ploiesti Est", "KALVO Ploiesti Vest", "KALVO Pop-up Mall"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        // Case sensitivity is turned back on before each filter, yet lower-case and upper-case
        // expressions give the same rows.
        pl.setFilterCaseInsensitive(false);
        pl.setFilter(c.expression);
        pl.setFiltered(true);
        EXPECT_EQ(shownColumn("localit_punct_lucru"), c.localities);
        QStringList names = shownColumn("partener_punct_lucru");
        // Names are compared sorted because stores of one town come in no fixed order.
        names.sort();
        EXPECT_EQ(names, c.names);
        // The filter is dropped after each case, so the next case and the locate below see the
        // whole list.
        pl.setFiltered(false);
    }

    ASSERT_TRUE(pl.locate("partener_punct_lucru", "KALVO Sibiu"));
    pl.edit();
    // An empty text is posted, and the table must then hold NULL, not an empty string.
    pl.setValue("telefon_pl", "");
    pl.post();
    EXPECT_TRUE(testenv::query(company(),
                               "select telefon_pl from partener_punct_lucru where "
                               "partener_punct_lucru = 'KALVO Sibiu'")
                    .first()
                    .first()
                    .isNull());
}

TEST_F(DataModulesTest, StatementsChangeTheNamedDocumentOnly) {
    // The statements are keyed by date, type and number, so the date is read from the database to
    // match exactly.
    const QDate d3 = docDate("AVZ_C", "900003");
    db::Statement& delist = dmKalvo->PgSQLDelistareDoc;
    delist.paramByName("pDataDoc").value = d3;
    delist.paramByName("pTipDoc").value = "AVZ_C";
    delist.paramByName("pNrDoc").value = "900003";
    delist.execute();
    // Only 900003 loses its listing time; 900012, also listed, keeps it.
    EXPECT_TRUE(sqlScalar("select data_listare::text from doc where nr_doc = '900003'").isNull());
    EXPECT_FALSE(sqlScalar("select data_listare::text from doc where nr_doc = '900012'").isNull());

    const QDate d6 = docDate("AVZ_C", "900006");
    db::Statement& del = dmKalvo->PgSQLStergeUnDoc;
    del.paramByName("pDataDoc").value = d6;
    del.paramByName("pTipDoc").value = "AVZ_C";
    del.paramByName("pNrDoc").value = "900006";
    // Deleting note 900006 leaves its order 700006 in place.
    del.execute();
    EXPECT_EQ(sqlScalar("select count(*) from doc where tip_doc = 'AVZ_C' and nr_doc = '900006'"),
              "0");
    EXPECT_EQ(sqlScalar("select count(*) from doc where tip_doc = 'Cmd_C' and nr_doc = '700006'"),
              "1");
}

TEST_F(DataModulesTest, StockFunctionsMoveTheNoteOutOfStockAndBack) {
    // A note in stock whose articles the warehouse holds enough of.
    const QString nr = sqlScalar(
        "select a.nr_doc from doc a where a.tip_doc = 'AVZ_C' and a.partener = 'KALVO MARKET "
        "SRL' and a.data_stoc is null and a.magazie_sursa = 'M1' and not exists (select 1 from "
        "doc_poz p left join stoc_curent s on s.articol = p.articol and s.magazie = 'M1' join "
        "articol ar on ar.articol = p.articol and ar.da_nu_stocabil where p.data_doc = "
        "a.data_doc and p.tip_doc = a.tip_doc and p.nr_doc = a.nr_doc and p.cant > "
        "coalesce(s.cant, 0)) order by a.nr_doc limit 1");
    // Without such a note in the test data the stock functions cannot be exercised.
    ASSERT_FALSE(nr.isNull());
    const QDate d = docDate("AVZ_C", nr);
    const QString stoc = "select data_stoc::text from doc where tip_doc = 'AVZ_C' and nr_doc = $1";
    // The two functions run on the same note in turn: after the first the stock date is set, after
    // the cancel it is null again, which is what comparing isNull() with the function's identity
    // checks.
    for (db::StoredFunction* f : {&dmKalvo->o_stoc_scad, &dmKalvo->o_stoc_scad_anul}) {
        // The windows name the parameters in their own case.
        f->paramByName("vData_Doc").value = d;
        f->paramByName("vTip_Doc").value = "AVZ_C";
        f->paramByName("vNr_Doc").value = nr;
        f->execute();
        // Each function reports success through its result parameter.
        EXPECT_TRUE(f->paramByName("result").asBoolean()) << f->name().toStdString();
        EXPECT_EQ(sqlScalar(stoc, {nr}).isNull(), f == &dmKalvo->o_stoc_scad_anul);
    }
    // A second cancel is refused with the database's own message.
    try {
        // The parameters still hold the note from the loop, so this cancels again a note already
        // back in stock.
        dmKalvo->o_stoc_scad_anul.execute();
        ADD_FAILURE() << "expected the database to refuse";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.message().contains("nu este scazut din stoc")) << e.message().toStdString();
    }
}

TEST_F(DataModulesTest, AnOrderWhoseNoteLeftStockJustNowKeepsItsRemarkEditable) {
    // An order of the list with a note still in stock.
    const testenv::Rows found = testenv::query(
        company(),
        "select nr_doc, nr_doc_avzc from view_caf_kalvo where partener = 'KALVO MARKET SRL' and "
        "cod_partener_departament = '101' and data_doc >= current_date - 5 and nr_doc_avzc is "
        "not null and data_stoc is null order by nr_doc limit 1");
    ASSERT_EQ(found.size(), 1);
    const QString order = found[0][0], note = found[0][1];
    // Taken out of stock the way the database's stock function does it: stamped with now(), to
    // the microsecond. The listing time gets sub-millisecond digits for certain.
    testenv::exec(company(), QString("update doc set data_stoc = now(), data_listare = "
                                     "'2026-12-12 10:20:30.123457' where tip_doc = 'AVZ_C' and "
                                     "nr_doc = '%1'")
                                 .arg(note));

    // The list is opened after the update, so it loads the new times.
    openOrders("101");
    db::Query& ds = dmKalvo->dsDocKalvo;
    ASSERT_TRUE(ds.locate("nr_doc", order));
    // Posting twice checks that the row is still found after its first post.
    for (const QString& remark : {QString("dupa scaderea din stoc"), QString("a doua oara")}) {
        SCOPED_TRACE(remark.toStdString());
        ds.edit();
        ds.setValue("obs_cmd", remark);
        ds.post();  // the view's row is found by every field, the times to the microsecond
        EXPECT_EQ(sqlScalar("select obs from doc where tip_doc = 'Cmd_C' and nr_doc = $1", {order}),
                  remark);
    }
    // The list holds the times as the server wrote them: they find the note again, and a filter
    // on that exact time finds the order.
    for (const char* field : {"data_stoc", "data_listare_avzc"}) {
        SCOPED_TRACE(field);
        // exactValue gives the time as the server wrote it, with every digit.
        const QString exact = ds.exactValue(field).toString();
        // The list's data_listare_avzc is the note's data_listare in doc.
        const QString column = QString(field) == "data_stoc" ? "data_stoc" : "data_listare";
        EXPECT_EQ(sqlScalar(QString("select count(*) from doc where tip_doc = 'AVZ_C' and nr_doc "
                                    "= $1 and %1 = $2")
                                .arg(column),
                            {note, exact}),
                  "1");
        // The exact time is quoted for the filter expression, so the filter compares the same
        // text.
        ds.setFilter(QString("%1 = %2").arg(field, db::quoteFilterValue(exact)));
        ds.setFiltered(true);
        ASSERT_EQ(ds.recordCount(), 1);
        EXPECT_EQ(ds.asString("nr_doc"), order);
        ds.setFiltered(false);
    }
    // All six fractional digits survive.
    EXPECT_EQ(ds.exactValue("data_listare_avzc").toString(), "2026-12-12 10:20:30.123457");
}

TEST_F(DataModulesTest, GenerationFunctionsReturnTheNewNumbersAndTheInvoiceXml) {
    // Delivery note of order 700001 (none yet): the number comes back in the in-out parameter.
    const QDate cmdDate = docDate("Cmd_C", "700001");
    db::StoredFunction& avz = dmKalvo->o_gen_avzc_din_cmdc_kalvo;
    avz.paramByName("pEmitent").value = "ion";
    avz.paramByName("pDataCmdC").value = cmdDate;
    avz.paramByName("pTipCmdC").value = "Cmd_C";
    avz.paramByName("pNrCmdC").value = "700001";
    avz.paramByName("pDataDoc").value = QDate::currentDate();
    avz.paramByName("pTipDoc").value = "AVZ_C";
    // The number is left empty for the function to assign and return through this parameter.
    avz.paramByName("pNrDoc").value = "";
    avz.paramByName("pNumeDelegat").value = "Popescu Ion";
    avz.paramByName("pTransportMijloc").value = "Auto";
    avz.paramByName("pTransportNr").value = "B-101-KLV";
    avz.execute();
    // Asked for in other case than it was set, the in-out parameter must still come back with the
    // new number.
    const QString nrAvz = avz.paramByName("pnrdoc").asString();
    ASSERT_FALSE(nrAvz.isEmpty());
    // The view now joins the new note to order 700001.
    EXPECT_EQ(sqlScalar("select nr_doc_avzc from view_caf_kalvo where nr_doc = '700001'"), nrAvz);

    // Its invoice.
    db::StoredFunction& fact = dmKalvo->o_gen_fact_din_avizele_cmdc;
    fact.paramByName("pemitent").value = dmCon->glUser;
    fact.paramByName("pdatacmdc").value = cmdDate;
    fact.paramByName("ptipcmdc").value = "Cmd_C";
    fact.paramByName("pnrcmdc").value = "700001";
    fact.paramByName("pmodgenerare").value = "Necumulat";
    fact.paramByName("pdatafact").value = QDate::currentDate();
    fact.paramByName("ptipfact").value = "FactCI";
    fact.paramByName("pmonedafact").value = "Lei";
    // The note was generated today, so its date for the invoice is today as well.
    fact.paramByName("pdataavzc").value = QDate::currentDate();
    fact.paramByName("ptipavzc").value = "AVZ_C";
    fact.paramByName("pnravzc").value = nrAvz;
    fact.execute();
    const QString nrFact = fact.paramByName("pnrfact").asString();
    ASSERT_FALSE(nrFact.isEmpty());
    // The view joins the new invoice to the order too.
    EXPECT_EQ(sqlScalar("select nr_doc_factc from view_caf_kalvo where nr_doc = '700001'"), nrFact);

    db::StoredFunction& xml = dmEDI->o_gen_xml_edi_exp_sup_fact;
    xml.paramByName("pdatadoc").value = QDate::currentDate();
    xml.paramByName("ptipdoc").value = "FactCI";
    xml.paramByName("pnrdoc").value = nrFact;
    xml.execute();
    const QString text = xml.paramByName("ptextxml").asString();
    // The generated text must start as XML and carry the invoice number.
    EXPECT_TRUE(text.startsWith('<')) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains(nrFact));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Iași")));  // UTF-8 survives the round trip
}

TEST_F(DataModulesTest, ProviderSettingsDelegatesAndStockShortageOfARoute) {
    db::Query& web = dmEDI->dsFirmaServiciiWebExpertSupp;
    web.open();
    // Exactly one settings row is expected for the web service.
    ASSERT_EQ(web.recordCount(), 1);
    EXPECT_EQ(web.asString("protocol_transmisie"), "http");
    EXPECT_EQ(web.asString("adresa_ip"), "127.0.0.1:8089");
    EXPECT_EQ(web.asString("user_pass"), "cheie-demo");

    db::Query& delegati = dmKalvo->dsDelegatiRuta;
    // Delegates are selected by customer and route.
    delegati.setParam("pPartener", "KALVO MARKET SRL");
    delegati.setParam("pRuta", "Nord");
    delegati.open();
    QStringList names;
    for (delegati.first(); !delegati.eof(); delegati.next())
        names << delegati.asString("delegat_nume");
    EXPECT_FALSE(names.isEmpty());
    EXPECT_FALSE(names.contains("Strain Vasile"));  // the other customer's note on that route
    // The delegates come sorted by name.
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(names, sorted);

    // Chocolate has no stock row in M1: what an order on the route needs is all missing.
    const testenv::Rows need = testenv::query(
        company(),
        "select c.cod_partener_departament, pl.ruta, sum(p.cant)::text from doc c "
        "join doc_poz p using (data_doc, tip_doc, nr_doc) join partener_punct_lucru pl on "
        "pl.partener = c.partener and pl.partener_punct_lucru = c.partener_punct_lucru "
        "where c.tip_doc = 'Cmd_C' and c.partener = 'KALVO MARKET SRL' and c.magazie_sursa = "
        "'M1' and p.articol = 'Ciocolată cu lapte 100g' and c.data_doc >= current_date - 5 "
        "and not exists (select 1 from doc a where a.tip_doc = 'AVZ_C' and a.tip_doc_baza = "
        "'Cmd_C' and a.data_doc_baza = c.data_doc and a.nr_doc_baza = c.nr_doc) "
        "group by 1, 2 order by 1, 2 limit 1");
    ASSERT_EQ(need.size(), 1);
    db::Query& lipsa = dmKalvo->dsLipsaStocPeRuta;
    lipsa.setParam("pDataIncep", QDate::currentDate().addDays(-5));
    lipsa.setParam("pDataSf", QDate::currentDate());
    lipsa.setParam("pPartener", "KALVO MARKET SRL");
    // Columns of need: department, route, then the summed quantity as text.
    lipsa.setParam("pCodPartenerDepartament", need[0][0]);
    lipsa.setParam("pRuta", need[0][1]);
    lipsa.open();
    bool found = false;
    for (lipsa.first(); !lipsa.eof(); lipsa.next()) {
        // Every row listed must show a positive shortage.
        EXPECT_GT(lipsa.asFloat("cant_lipsa"), 0);
        if (lipsa.asString("articol") != QString::fromUtf8("Ciocolată cu lapte 100g") ||
            lipsa.asString("magazie_sursa") != "M1")
            continue;
        found = true;
        // With no stock row the available quantity is null and the whole need is short: a need of
        // 12 gives a shortage of 12.
        EXPECT_TRUE(lipsa.isNull("cant_disp"));
        EXPECT_DOUBLE_EQ(lipsa.asFloat("cant_nec"), need[0][2].toDouble());
        EXPECT_DOUBLE_EQ(lipsa.asFloat("cant_lipsa"), need[0][2].toDouble());
    }
    // The chocolate row must have been among those listed.
    EXPECT_TRUE(found);
}

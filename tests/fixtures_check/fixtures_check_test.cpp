// The test databases as the application meets them: the order view's columns, the functions'
// signatures, the sample data that other tests rely on (tests/fixtures/README.md), and what the
// generation, stock and listing functions do. Everything goes over libpq with untyped text
// parameters, as the application's data layer sends them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QDate>

#include "tests/support/TestEnv.h"

namespace {

// The customer whose orders most of the sample counts below describe; it is passed as the partner
// parameter.
const QString kKalvo = QStringLiteral("KALVO MARKET SRL");

// Every helper here targets the company database and sends its parameters as text, leaving the
// server to infer their types.
testenv::Rows rows(const QString& sql, const QStringList& params = {}) {
    return testenv::query(testenv::companyDb(), sql, params);
}

QString value(const QString& sql, const QStringList& params = {}) {
    return testenv::scalar(testenv::companyDb(), sql, params);
}

// The date is computed on the server, so it agrees with the current_date used inside the view
// queries; n = 5 gives current_date - 5 as ISO text.
QString daysAgo(int n) {
    return value(QStringLiteral("select (current_date - $1::integer)::text"), {QString::number(n)});
}

// The date of a sample document, as text.
QString dateOf(const QString& kind, const QString& nr) {
    return value(
        QStringLiteral("select data_doc::text from doc where tip_doc = $1 and nr_doc = $2"),
        {kind, nr});
}

// Runs a statement that must fail; passes when the server's message contains `part`.
::testing::AssertionResult failsWith(const QString& sql, const QStringList& params,
                                     const QString& part) {
    // rows reports a server error by throwing, which is caught here. A statement that succeeds
    // falls through to the failure below, so failsWith also catches a refusal that never happened.
    try {
        rows(sql, params);
    } catch (const std::exception& e) {
        const QString msg = QString::fromUtf8(e.what());
        if (msg.contains(part)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "message \"" << e.what() << "\" lacks \"" << part.toStdString() << "\"";
    }
    return ::testing::AssertionFailure() << "no error from: " << sql.toStdString();
}

// The order list's statement, as the order window sends it.
const QString kOrderList = QStringLiteral(
    "select * from view_caf_kalvo where data_doc between $1 and $2 and partener = $3 and "
    "cod_partener_departament = $4 order by ruta, data_doc desc, tip_doc, nr_doc desc ;");

// The ten arguments follow the note function's signature: operator, order date, type and number,
// note date and type, the in-out note number, delegate, and the transport means and number.
const QString kGenAviz =
    QStringLiteral("SELECT o_gen_avzc_din_cmdc_kalvo($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)");
// The eleven arguments are: operator, order key, generation mode, invoice date, type and currency,
// and the key of the note being invoiced. The new invoice number comes back as the result.
const QString kGenFact = QStringLiteral(
    "SELECT o_gen_fact_din_avizele_cmdc($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)");

}  // namespace

// Adds nothing to DbTest. It gives the checks below a common fixture name.
class FixtureTest : public DbTest {};

TEST_F(FixtureTest, ServerTakesPasswordSignInOverTcpWithAndWithoutTls) {
    struct Case {
        const char* sslmode;
        bool rootCert;
        bool rightPassword;
        ConnStatusType status;
        int tls;
    } cases[] = {
        {"disable", false, true, CONNECTION_OK, 0},
        {"require", false, true, CONNECTION_OK, 1},
        // The generated certificate names 127.0.0.1, so full verification passes.
        {"verify-full", true, true, CONNECTION_OK, 1},
        {"require", false, false, CONNECTION_BAD, 0},
    };
    // Each case opens its own connection. keys and vals are parallel arrays ended by nullptr. The
    // QByteArrays are declared in the same loop body, so the pointers into them stay valid through
    // PQconnectdbParams.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sslmode) + (c.rightPassword ? "" : ", wrong password"));
        const QByteArray host = testenv::host().toUtf8(),
                         port = QByteArray::number(testenv::port()),
                         db = testenv::companyDb().toUtf8(),
                         pw = c.rightPassword ? testenv::password().toUtf8() : "wrong",
                         root = c.rootCert ? testenv::sslRootCert().toUtf8() : QByteArray();
        const char* keys[] = {"host",    "port",        "dbname",          "user", "password",
                              "sslmode", "sslrootcert", "connect_timeout", nullptr};
        // libpq ignores a null value, so sslrootcert is left out entirely unless a case asks for
        // verify-full.
        const char* vals[] = {host.constData(),
                              port.constData(),
                              db.constData(),
                              "vyr",
                              pw.constData(),
                              c.sslmode,
                              root.isEmpty() ? nullptr : root.constData(),
                              "10",
                              nullptr};
        // The last argument is 0, so dbname is taken as a plain name and not read as a connection
        // string.
        PGconn* conn = PQconnectdbParams(keys, vals, 0);
        EXPECT_EQ(PQstatus(conn), c.status) << PQerrorMessage(conn);
        if (c.status == CONNECTION_OK) {
            // TLS use is checked only for connections that succeeded; a failed one has nothing to
            // report.
            EXPECT_EQ(PQsslInUse(conn), c.tls);
        }
        // PQconnectdbParams returns a connection object even when it fails, so it is always freed.
        PQfinish(conn);
    }
}

TEST_F(FixtureTest, OrderViewHasTheTwentyThreeFieldsInOrderWithTheirTypes) {
    const testenv::Rows expected = {
        {"data_doc", "date"},
        {"tip_doc", "character varying(7)"},
        {"nr_doc", "character varying(15)"},
        {"partener", "character varying(100)"},
        {"partener_punct_lucru", "character varying(50)"},
        {"cod_partener_departament", "character varying(11)"},
        {"data_inchidere", "date"},
        {"data_livrare", "date"},
        {"data_doc_avzc", "date"},
        {"tip_doc_avzc", "character varying(7)"},
        {"nr_doc_avzc", "character varying(15)"},
        {"data_stoc", "timestamp without time zone"},
        {"data_listare_avzc", "timestamp without time zone"},
        {"data_nir_client", "date"},
        {"data_doc_factc", "date"},
        {"tip_doc_factc", "character varying(7)"},
        {"nr_doc_factc", "character varying(15)"},
        {"data_edi_cmdc", "timestamp without time zone"},
        {"data_listare_factc", "timestamp without time zone"},
        {"data_edi_factc", "timestamp without time zone"},
        {"ruta", "character varying(50)"},
        {"obs_cmd", "character varying(200)"},
        {"obs_avz", "character varying(200)"},
    };
    // attnum > 0 drops system columns and attisdropped drops removed ones. Ordering by attnum
    // gives the declared column order, and format_type includes the length limit, as in
    // varchar(7).
    EXPECT_EQ(rows("select attname::text, format_type(atttypid, atttypmod) from pg_attribute "
                   "where attrelid = 'view_caf_kalvo'::regclass and attnum > 0 "
                   "and not attisdropped order by attnum"),
              expected);
}

TEST_F(FixtureTest, FunctionsHaveTheParameterNamesDirectionsAndTypesTheApplicationUses) {
    struct Case {
        QString name, arguments, result;
    } cases[] = {
        {"o_gen_avzc_din_cmdc_kalvo",
         "pemitent text, pdatacmdc date, ptipcmdc text, pnrcmdc text, pdatadoc date, "
         "ptipdoc text, INOUT pnrdoc text, pnumedelegat text, ptransportmijloc text, "
         "ptransportnr text",
         "text"},
        {"o_gen_fact_din_avizele_cmdc",
         "pemitent text, pdatacmdc date, ptipcmdc text, pnrcmdc text, pmodgenerare text, "
         "pdatafact date, ptipfact text, pmonedafact text, pdataavzc date, ptipavzc text, "
         "pnravzc text, OUT pnrfact text",
         "text"},
        {"o_gen_xml_edi_exp_sup_fact",
         "pdatadoc date, ptipdoc text, pnrdoc text, OUT ptextxml text", "text"},
        {"o_stoc_scad", "vdata_doc date, vtip_doc text, vnr_doc text", "boolean"},
        {"o_stoc_scad_anul", "vdata_doc date, vtip_doc text, vnr_doc text", "boolean"},
        {"o_cl_doc_verif_list", "p_data_doc date, p_tip_doc text, p_nr_doc text", "boolean"},
        {"sample_reset", "", "void"},
        {"sample_bench", "n integer", "integer"},
        {"sample_bench_facturi", "n integer, nlines integer", "integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Exactly one function of each name, so a call with untyped parameters resolves.
        EXPECT_EQ(rows("select pg_get_function_arguments(oid), pg_get_function_result(oid) "
                       "from pg_proc where proname = $1",
                       {c.name}),
                  (testenv::Rows{{c.arguments, c.result}}));
    }
}

// Both companies, active and inactive, point at the test server and company database. The
// directory must also come back after a test changes it.
TEST_F(FixtureTest, DirectoryPointsBothCompaniesAtTheTestServer) {
    const QString port = QString::number(testenv::port());
    const testenv::Rows expected = {
        {"DEMO DISTRIBUTIE SRL", testenv::host(), port, testenv::companyDb(), "true"},
        {"FIRMA INACTIVA SRL", testenv::host(), port, testenv::companyDb(), "false"},
    };
    const QString sql =
        "select nume_firma, ip, port::text, db_name, activ::text from m_firma "
        "order by nume_firma";
    EXPECT_EQ(testenv::query(testenv::directoryDb(), sql), expected);

    // A test that re-points a company is undone by the next reset.
    testenv::exec(testenv::directoryDb(),
                  "update m_firma set port = 1; delete from m_firma "
                  "where not activ");
    // The reset puts back both the port that was overwritten and the inactive company that was
    // deleted.
    testenv::resetSample();
    EXPECT_EQ(testenv::query(testenv::directoryDb(), sql), expected);
}

// The sign-in lookups match the operator code and password exactly: changing the case of either
// one ("Demo123", "maria") finds nobody, and the discontinued operator "vechi" is never found.
// Application names match in any case. A granted application with no role shows through coalesce
// as "<null>".
TEST_F(FixtureTest, SignInTablesHoldTheSampleOperatorsAndApplications) {
    struct Case {
        QString sql;
        QStringList params;
        QString expected;
    } cases[] = {
        // The operator lookup of the sign-in: code and password exact, discontinued never.
        {"select count(*) from emitent where emitent = $1 and operator_parola = $2 and not "
         "discontinued",
         {"ion", "demo123"},
         "1"},
        {"select count(*) from emitent where emitent = $1 and operator_parola = $2 and not "
         "discontinued",
         {"ion", "Demo123"},
         "0"},
        {"select count(*) from emitent where emitent = $1 and operator_parola = $2 and not "
         "discontinued",
         {"Maria", "Parola1"},
         "1"},
        {"select count(*) from emitent where emitent = $1 and operator_parola = $2 and not "
         "discontinued",
         {"maria", "Parola1"},
         "0"},
        {"select count(*) from emitent where emitent = $1 and operator_parola = $2 and not "
         "discontinued",
         {"vechi", "vechi123"},
         "0"},
        // Applications are matched ignoring case and must be active.
        {"select count(*) from aplicatie_mob where lower(aplicatie_mob) = lower($1) and activ",
         {"wKalvo"},
         "1"},
        {"select count(*) from aplicatie_mob where lower(aplicatie_mob) = lower($1) and activ",
         {"ORBASTEL"},
         "1"},
        {"select count(*) from aplicatie_mob where lower(aplicatie_mob) = lower($1) and activ",
         {"inactiva"},
         "0"},
        {"select coalesce(rol, '<null>') from aplicatie_mob_emitent where lower(aplicatie_mob) "
         "= lower($1) and emitent = $2",
         {"orbastel", "ion"},
         "admin"},
        {"select coalesce(rol, '<null>') from aplicatie_mob_emitent where lower(aplicatie_mob) "
         "= lower($1) and emitent = $2",
         {"Fenwoku", "ion"},
         "<null>"},
        {"select count(*) from aplicatie_mob_emitent where lower(aplicatie_mob) = lower($1)",
         {"wkalvo"},
         "0"},
        {"select string_agg(jas_ip, ',') from eu", {}, "127.0.0.1:8080"},
        {"select count(*) from super_login_log_apl", {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.sql + " / " + c.params.join(",")).toStdString());
        EXPECT_EQ(value(c.sql, c.params), c.expected);
    }

    // The sign-in appends a log row with just these three columns.
    rows("insert into super_login_log_apl (utiliz, aplic, actiune) values ($1, $2, $3)",
         {"ion", "wKalvo", "in"});
    // The expected id of 1 needs the log to start empty with fresh numbering, as the count of zero
    // above found it.
    EXPECT_EQ(rows("select id::text, utiliz, aplic, actiune, (data_log is not null)::text "
                   "from super_login_log_apl"),
              (testenv::Rows{{"1", "ion", "wKalvo", "in", "true"}}));
}

// "between current_date - 5 and current_date" covers six days and "- 9" covers ten, both counting
// today. concat_ws lists its counts in the order given by each label, and count(*) - count(col)
// counts the nulls. The routes are sorted with collate "C", which orders by byte, so "NORD" comes
// before "Nord".
TEST_F(FixtureTest, SampleDataHasTheDocumentedCounts) {
    struct Case {
        QString what, sql, expected;
    } cases[] = {
        {"orders per department, last 5 days",
         "select string_agg(d || ':' || n, ' ' order by d) from (select "
         "cod_partener_departament d, count(*) n from view_caf_kalvo where partener = "
         "'KALVO MARKET SRL' and data_doc between current_date - 5 and current_date group by 1) s",
         "101:22 102:22"},
        {"orders per department, last 10 days",
         "select string_agg(d || ':' || n, ' ' order by d) from (select "
         "cod_partener_departament d, count(*) n from view_caf_kalvo where partener = "
         "'KALVO MARKET SRL' and data_doc between current_date - 9 and current_date group by 1) s",
         "101:25 102:25"},
        {"notes / invoices / out of stock / listed notes / listed invoices / no route, 101",
         "select concat_ws('/', count(data_doc_avzc), count(data_doc_factc), count(data_stoc), "
         "count(data_listare_avzc), count(data_listare_factc), count(*) - count(ruta)) from "
         "view_caf_kalvo where partener = 'KALVO MARKET SRL' and cod_partener_departament = "
         "'101' and data_doc between current_date - 5 and current_date",
         "7/2/3/2/0/2"},
        {"notes / invoices / out of stock / listed notes / listed invoices / no route, 102",
         "select concat_ws('/', count(data_doc_avzc), count(data_doc_factc), count(data_stoc), "
         "count(data_listare_avzc), count(data_listare_factc), count(*) - count(ruta)) from "
         "view_caf_kalvo where partener = 'KALVO MARKET SRL' and cod_partener_departament = "
         "'102' and data_doc between current_date - 5 and current_date",
         "7/4/5/1/2/0"},
        {"one view row per order",
         "select (select count(*) from view_caf_kalvo) = (select "
         "count(*) from doc where tip_doc = 'Cmd_C')",
         "t"},
        {"orders of the other customer",
         "select count(*) from view_caf_kalvo where partener = 'ALT CLIENT SRL'", "5"},
        {"routes", "select string_agg(ruta, '|' order by ruta collate \"C\") from ruta",
         "Centru|Drumul lui Ion's|NORD|Nord|Sud|Vest"},
        {"customer's work points / without locality / without route / discontinued",
         "select concat_ws('/', count(*), count(*) - count(localit_punct_lucru), count(*) - "
         "count(ruta), count(*) filter (where discontinued)) from partener_punct_lucru where "
         "partener = 'KALVO MARKET SRL'",
         "20/2/1/1"},
        {"work point with an apostrophe",
         "select partener_punct_lucru from partener_punct_lucru where partener_punct_lucru "
         "like '%''%'",
         "KALVO D'Alba Iulia"},
        {"EDI provider settings",
         "select concat_ws('|', count(*), max(protocol_transmisie), max(adresa_ip), "
         "max(user_pass)) from firma_servicii_web where firma = 'ExpertSupp_standard'",
         "1|http|127.0.0.1:8089|cheie-demo"},
        {"other EDI settings rows", "select count(*) from firma_servicii_web", "3"},
        {"invoice function knobs", "select count(*) from sample_fact_edi", "0"},
        {"next numbers",
         "select string_agg(tip_doc || '=' || ultimul_nr, ' ' order by tip_doc) "
         "from serie_doc where tip_doc in ('AVZ_C', 'FactCI')",
         "AVZ_C=900048 FactCI=500048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        EXPECT_EQ(value(c.sql), c.expected);
    }
}

// 22 rows matches the six-day count for department 102 above. Columns 3, 5 and 20 are partener,
// the department and ruta in the view's order, and 8 to 10 are the note's date, type and number.
// isNull separates an SQL null from empty text.
TEST_F(FixtureTest, OrderListStatementResolvesUntypedParametersAndFiltersTheCustomer) {
    const testenv::Rows list =
        rows(kOrderList, {daysAgo(5), daysAgo(0), kKalvo, QStringLiteral("102")});
    ASSERT_EQ(list.size(), 22);
    for (const QStringList& r : list) {
        EXPECT_EQ(r.size(), 23);
        EXPECT_EQ(r[3], kKalvo);
        EXPECT_EQ(r[5], "102");
    }
    // Rows come by route first; an order without a note has null note keys, not empty text.
    EXPECT_EQ(list.first()[20], "Centru");
    const QStringList order2 =
        rows("select * from view_caf_kalvo where nr_doc = $1", {"700002"}).value(0);
    ASSERT_EQ(order2.size(), 23);
    EXPECT_TRUE(order2[8].isNull());
    EXPECT_TRUE(order2[9].isNull());
    EXPECT_TRUE(order2[10].isNull());
}

// The month bounds are computed on the server: date_trunc gives the first of this month, and
// subtracting one month or one day from it gives the first and last day of the previous month.
TEST_F(FixtureTest, InvoiceQueriesOfThePreviousMonthGiveDepartmentsAndRoundedTotals) {
    const QString first = value(
        "select (date_trunc('month', current_date) - interval '1 month')"
        "::date::text");
    const QString last = value(
        "select (date_trunc('month', current_date) - interval '1 day')"
        "::date::text");
    const QString from =
        "from doc left outer join doc as df on doc.data_doc_baza = df.data_doc and "
        "doc.tip_doc_baza = df.tip_doc and doc.nr_doc_baza = df.nr_doc where doc.data_doc "
        "between $1 and $2 and doc.partener = $3 and doc.tip_doc = 'FactCI' and "
        "doc.data_anulare is null";
    // The left join reaches each invoice's base document for its department. Invoice 490004 has no
    // base, so its department comes out null.
    EXPECT_EQ(rows("select doc.nr_doc, coalesce(df.cod_partener_departament, '<null>'), "
                   "doc.val_mon::text " +
                       from + " order by doc.data_doc, doc.tip_doc, doc.nr_doc",
                   {first, last, kKalvo}),
              (testenv::Rows{{"490001", "101", "100.0050"},
                             {"490002", "101", "200.1250"},
                             {"490003", "102", "50.5000"},
                             {"490004", "<null>", "10.0000"}}));
    // Each value is rounded to 2 decimals before adding: 100.01 + 200.13.
    EXPECT_EQ(rows("select coalesce(cod_partener_departament, '<null>'), "
                   "sum(val_mon::numeric(18, 2))::double precision::text from (select "
                   "doc.val_mon, df.cod_partener_departament " +
                       from +
                       ") as a group by cod_partener_departament order by "
                       "cod_partener_departament",
                   {first, last, kKalvo}),
              (testenv::Rows{{"101", "300.14"}, {"102", "50.5"}, {"<null>", "10"}}));
}

// For orders that have no note, the shortage per article is the quantity needed minus the stock in
// the source warehouse. Missing stock counts as 0, and only positive shortages are kept. For
// example, 11 needed with 5 in stock gives 6, and 15 needed with no stock row gives 15. The route
// match is case-sensitive, so "Nord" and "NORD" give different rows.
TEST_F(FixtureTest, StockShortageAndDelegatesOfARoute) {
    const QString shortage =
        "select articol, cant_nec::text, coalesce(cant_disp::text, '<null>'), cant_lipsa::text "
        "from ( select *, case when cant_nec > coalesce(cant_disp, 0) then cant_nec - "
        "coalesce(cant_disp, 0) end as cant_lipsa from ( select nec.*, "
        "cast(view_stoc_curent_ma_simplu.cant as numeric) as cant_disp from ( select "
        "doc.partener, doc.cod_partener_departament, doc.magazie_sursa, partener_punct_lucru.ruta, "
        "doc_poz.articol, cast(sum(cant) as numeric) as cant_nec from doc left outer join doc_poz "
        "on doc.data_doc = doc_poz.data_doc and doc.tip_doc = doc_poz.tip_doc and doc.nr_doc = "
        "doc_poz.nr_doc left outer join partener_punct_lucru on doc.partener = "
        "partener_punct_lucru.partener and doc.partener_punct_lucru = "
        "partener_punct_lucru.partener_punct_lucru left outer join articol on doc_poz.articol = "
        "articol.articol left outer join (select distinct data_doc_baza, tip_doc_baza, "
        "nr_doc_baza from doc where tip_doc = 'AVZ_C' and tip_doc_baza = 'Cmd_C' ) as "
        "cmdc_cu_avzc on doc.data_doc = cmdc_cu_avzc.data_doc_baza and doc.tip_doc = "
        "cmdc_cu_avzc.tip_doc_baza and doc.nr_doc = cmdc_cu_avzc.nr_doc_baza where doc.data_doc "
        "between $1 and $2 and doc.tip_doc = 'Cmd_C' and doc.partener = $3 and "
        "doc.cod_partener_departament = $4 and partener_punct_lucru.ruta = $5 and doc_poz.cant > "
        "0 and articol.da_nu_stocabil and cmdc_cu_avzc.data_doc_baza is null group by "
        "doc.partener, doc.cod_partener_departament, doc.magazie_sursa, partener_punct_lucru.ruta, "
        "doc_poz.articol order by doc.partener, doc.cod_partener_departament, "
        "partener_punct_lucru.ruta, doc_poz.articol ) as nec left outer join "
        "view_stoc_curent_ma_simplu on nec.articol = view_stoc_curent_ma_simplu.articol and "
        "nec.magazie_sursa = view_stoc_curent_ma_simplu.magazie_sursa ) as q ) as lipsa_stoc "
        "where cant_lipsa is not null ;";
    struct ShortCase {
        QString dep, route;
        testenv::Rows expected;
    } shortCases[] = {
        {"101", "Nord", {{"Cafea macinata 250g", "11", "5", "6"}}},
        {"101", "NORD", {{"Ciocolată cu lapte 100g", "15", "<null>", "15"}}},
        {"102", "Sud", {{"Cafea macinata 250g", "17", "5", "12"}}},
        {"102", "Centru", {{"Ciocolată cu lapte 100g", "8", "<null>", "8"}}},
        {"101", "Drumul lui Ion's", {}},
    };
    for (const ShortCase& c : shortCases) {
        SCOPED_TRACE((c.dep + " " + c.route).toStdString());
        EXPECT_EQ(rows(shortage, {daysAgo(5), daysAgo(0), kKalvo, c.dep, c.route}), c.expected);
    }

    // Lists each distinct delegate and vehicle seen on the customer's notes for one route in the
    // last 14 days. A null vehicle still forms its own group.
    const QString delegates =
        "select distinct on (doc.delegat_nume, doc.transport_mijloc, doc.transport_nr ) "
        "doc.delegat_nume, coalesce(doc.transport_mijloc, '<null>'), coalesce(doc.transport_nr, "
        "'<null>') from doc left outer join partener_punct_lucru on doc.partener = "
        "partener_punct_lucru.partener and doc.partener_punct_lucru = "
        "partener_punct_lucru.partener_punct_lucru where doc.data_doc >= current_date - 14 and "
        "doc.tip_doc = 'AVZ_C' and doc.partener = $1 and partener_punct_lucru.ruta= $2 order by "
        "doc.delegat_nume, doc.transport_mijloc, doc.transport_nr ;";
    EXPECT_EQ(rows(delegates, {kKalvo, "Nord"}),
              (testenv::Rows{{"Ionescu Maria", "Auto", "B-202-KLV"},
                             {"Vasile Gheorghe", "<null>", "<null>"}}));
    EXPECT_EQ(rows(delegates, {kKalvo, "Drumul lui Ion's"}),
              (testenv::Rows{{"O'Brien Dan", "Duba", "CJ-33-OBD"},
                             {"Popescu Ion", "Auto", "B-101-KLV"}}));
    EXPECT_TRUE(rows(delegates, {kKalvo, "NORD"}).isEmpty());
}

TEST_F(FixtureTest, GenerationMakesTheNoteAndInvoiceThatTheViewThenShows) {
    const QString today = daysAgo(0);
    const QString order = dateOf("Cmd_C", "700001");

    // Delivery note: the number comes back through the in-out parameter.
    const QString note = value(kGenAviz, {"ion", order, "Cmd_C", "700001", today, "AVZ_C",
                                          QString(), "Popescu Ion", "Auto", "B-1-X"});
    EXPECT_EQ(note, "900049");
    EXPECT_EQ(rows("select data_doc_avzc::text, tip_doc_avzc, nr_doc_avzc, data_stoc from "
                   "view_caf_kalvo where nr_doc = '700001'"),
              (testenv::Rows{{today, "AVZ_C", "900049", QString()}}));
    EXPECT_EQ(rows("select delegat_nume, transport_mijloc, transport_nr, emitent, "
                   "val_mon::text from doc where tip_doc = 'AVZ_C' and nr_doc = '900049'"),
              (testenv::Rows{{"Popescu Ion", "Auto", "B-1-X", "ion", "19.5110"}}));
    const QString lines =
        "select scv::text, articol, cant::text, pret::text, um, proc_tva::text "
        "from doc_poz where tip_doc = $1 and nr_doc = $2 order by scv";
    // The note copies the order's lines exactly: position, article, quantity, price, unit and VAT
    // rate.
    EXPECT_EQ(rows(lines, {"AVZ_C", "900049"}), rows(lines, {"Cmd_C", "700001"}));

    // Empty delegate and vehicle are allowed and store nothing.
    EXPECT_EQ(value(kGenAviz, {"Maria", dateOf("Cmd_C", "700002"), "Cmd_C", "700002", today,
                               "AVZ_C", QString(), "", "", ""}),
              "900050");
    EXPECT_EQ(rows("select delegat_nume, transport_mijloc, transport_nr from doc where nr_doc = "
                   "'900050'"),
              (testenv::Rows{{QString(), QString(), QString()}}));

    // A second note for an order that already has one is refused, and the message names the
    // existing note 900049.
    EXPECT_TRUE(failsWith(kGenAviz,
                          {"ion", order, "Cmd_C", "700001", today, "AVZ_C", QString(), "", "", ""},
                          "are deja avizul 900049"));
    EXPECT_TRUE(failsWith(kGenAviz,
                          {"ion", today, "Cmd_C", "799999", today, "AVZ_C", QString(), "", "", ""},
                          "Comanda 799999"));
    // A number asked for is used as it is, unless a note of any date already has it.
    const QString order4 = dateOf("Cmd_C", "700004");
    EXPECT_TRUE(failsWith(kGenAviz,
                          {"ion", order4, "Cmd_C", "700004", today, "AVZ_C", "900003", "", "", ""},
                          "Avizul cu numarul 900003 exista deja"));
    // The requested number A-7 is not in use, so it is stored as given and returned through the
    // in-out parameter.
    EXPECT_EQ(
        value(kGenAviz, {"ion", order4, "Cmd_C", "700004", today, "AVZ_C", "A-7", "", "", ""}),
        "A-7");

    // Invoice of that note: val_mon = sum of cant * pret * (1 + tva / 100).
    const QString invoice = value(kGenFact, {"ion", order, "Cmd_C", "700001", "Necumulat", today,
                                             "FactCI", "Lei", today, "AVZ_C", "900049"});
    // The invoice number is one past the FactCI series value 500048, and its value 19.5110 equals
    // the note's value.
    EXPECT_EQ(invoice, "500049");
    EXPECT_EQ(rows("select data_doc_factc::text, tip_doc_factc, nr_doc_factc from view_caf_kalvo "
                   "where nr_doc = '700001'"),
              (testenv::Rows{{today, "FactCI", "500049"}}));
    EXPECT_EQ(rows("select val_mon::text, moneda, data_doc_baza::text, tip_doc_baza, nr_doc_baza "
                   "from doc where tip_doc = 'FactCI' and nr_doc = '500049'"),
              (testenv::Rows{{"19.5110", "Lei", today, "AVZ_C", "900049"}}));
    EXPECT_EQ(rows(lines, {"FactCI", "500049"}), rows(lines, {"Cmd_C", "700001"}));

    EXPECT_TRUE(failsWith(kGenFact,
                          {"ion", order, "Cmd_C", "700001", "Necumulat", today, "FactCI", "Lei",
                           today, "AVZ_C", "900049"},
                          "este deja facturat (factura 500049)"));
    EXPECT_TRUE(failsWith(kGenFact,
                          {"ion", order, "Cmd_C", "700001", "Necumulat", today, "FactCI", "Lei",
                           today, "AVZ_C", "999999"},
                          "Avizul 999999"));

    // The EDI XML of the new invoice is UTF-8 text with the customer's address.
    const QString xml =
        value("SELECT o_gen_xml_edi_exp_sup_fact($1, $2, $3)", {today, "FactCI", invoice});
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<InvoiceNumber>500049</InvoiceNumber>"));
    EXPECT_TRUE(xml.contains("<OrderNumber>700001</OrderNumber>"));
    EXPECT_TRUE(xml.contains(QStringLiteral("Șos. Păcurari nr. 121, clădirea Kalvo")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<City>Iași</City>")));
    // The XML total is the invoice value 19.5110 given to two decimals.
    EXPECT_TRUE(xml.contains("<TotalAmount>19.51</TotalAmount>"));
    EXPECT_TRUE(failsWith("SELECT o_gen_xml_edi_exp_sup_fact($1, $2, $3)", {today, "FactCI", "1"},
                          "Factura 1"));
}

// Moving a note to stock sets data_stoc and takes its bread from warehouse M1 (10000 down to
// 9991). Undoing it clears the flag and restores 10000. Repeating either step, or naming a note
// that does not exist, is refused.
TEST_F(FixtureTest, StockFunctionsMoveTheNoteAndRefuseBadCalls) {
    const QString date = dateOf("AVZ_C", "900006");
    const QStringList key = {date, "AVZ_C", "900006"};
    const QString stoc =
        "select data_stoc is not null from doc where tip_doc = 'AVZ_C' and "
        "nr_doc = '900006'";
    const QString bread =
        "select cant::text from stoc_curent where magazie = 'M1' and "
        "articol = 'Paine alba 500g'";
    ASSERT_EQ(value(stoc), "f");

    EXPECT_EQ(value("SELECT o_stoc_scad($1, $2, $3)", key), "t");
    EXPECT_EQ(value(stoc), "t");
    EXPECT_EQ(value(bread), "9991");
    EXPECT_TRUE(failsWith("SELECT o_stoc_scad($1, $2, $3)", key, "este deja scazut din stoc"));

    EXPECT_EQ(value("SELECT o_stoc_scad_anul($1, $2, $3)", key), "t");
    EXPECT_EQ(value(stoc), "f");
    EXPECT_EQ(value(bread), "10000");
    EXPECT_TRUE(failsWith("SELECT o_stoc_scad_anul($1, $2, $3)", key, "nu este scazut din stoc"));

    EXPECT_TRUE(failsWith("SELECT o_stoc_scad($1, $2, $3)", {date, "AVZ_C", "1"}, "nu exista"));
    EXPECT_TRUE(failsWith("SELECT o_stoc_scad($1, $2, $3)", {date, "", ""}, "nu exista"));
    // More than the warehouse holds (coffee in 900033, chocolate that M1 lacks in 900003):
    // refused, nothing moved.
    for (const QString nr : {"900033", "900003"}) {
        EXPECT_TRUE(failsWith("SELECT o_stoc_scad($1, $2, $3)", {dateOf("AVZ_C", nr), "AVZ_C", nr},
                              "Stoc insuficient"));
        EXPECT_EQ(value("select data_stoc is null from doc where nr_doc = $1", {nr}), "t");
    }
    EXPECT_EQ(value("select cant::text from stoc_curent where magazie = 'M1' and articol = "
                    "'Cafea macinata 250g'"),
              "5");
}

// The listing check gives true for an ordinary note or invoice, false when the document is blocked
// for listing or cancelled, and null when it does not exist.
TEST_F(FixtureTest, ListingCheckFollowsItsDocumentedRule) {
    struct Case {
        QString kind, nr, expected;
    } cases[] = {
        {"AVZ_C", "900003", "t"},     // plain note
        {"FactCI", "500009", "t"},    // plain invoice
        {"AVZ_C", "900021", "f"},     // blocat_listare
        {"FactCI", "500024", "f"},    // blocat_listare
        {"FactCI", "490005", "f"},    // cancelled
        {"FactCI", "123", QString()}  // no such document
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + " " + c.nr).toStdString());
        // A document that does not exist has no date to look up, so today's date is used for it.
        const QString date = c.expected.isNull() ? daysAgo(0) : dateOf(c.kind, c.nr);
        EXPECT_EQ(value("SELECT o_cl_doc_verif_list($1, $2, $3)", {date, c.kind, c.nr}),
                  c.expected);
    }
}

TEST_F(FixtureTest, DeletingANoteTakesItsLinesAndIsRefusedWhenStockOrInvoiceDependOnIt) {
    const QString del = "delete from doc where data_doc = $1 and tip_doc = $2 and nr_doc = $3 ;";
    // Deleting the note also removes its lines, and order 700003 appears in the view again without
    // a note.
    rows(del, {dateOf("AVZ_C", "900003"), "AVZ_C", "900003"});
    EXPECT_EQ(value("select count(*) from doc_poz where nr_doc = '900003'"), "0");
    EXPECT_EQ(value("select count(*) from view_caf_kalvo where nr_doc = '700003' and "
                    "data_doc_avzc is null"),
              "1");

    EXPECT_TRUE(
        failsWith(del, {dateOf("AVZ_C", "900015"), "AVZ_C", "900015"}, "este scazut din stoc"));
    const QString d9 = dateOf("AVZ_C", "900009");
    // Stock is undone first, so the refusal that follows comes from the invoice and not from the
    // stock.
    rows("SELECT o_stoc_scad_anul($1, $2, $3)", {d9, "AVZ_C", "900009"});
    EXPECT_TRUE(failsWith(del, {d9, "AVZ_C", "900009"}, "este facturat (factura 500009)"));
}

// Updating the view writes each remark to its own document and clears the listing dates of the
// note and the invoice. The department changes only on the order, and the note and invoice keep
// 102. Any other column, or a note remark on an order that has no note, is refused.
TEST_F(FixtureTest, EditingTheOrderListWritesTheEditableFieldsBack) {
    // Order 700012 has note 900012 and invoice 500012, both listed.
    EXPECT_EQ(rows("update view_caf_kalvo set obs_cmd = $1, obs_avz = $2, data_listare_avzc = "
                   "null, data_listare_factc = null, cod_partener_departament = $3 where "
                   "nr_doc = $4 returning nr_doc",
                   {"Sună înainte", "O'Brien a semnat", "101", "700012"}),
              (testenv::Rows{{"700012"}}));
    EXPECT_EQ(rows("select tip_doc, coalesce(obs, '<null>'), coalesce(data_listare::text, "
                   "'<null>'), cod_partener_departament from doc where nr_doc in ('700012', "
                   "'900012', '500012') order by tip_doc"),
              (testenv::Rows{{"AVZ_C", "O'Brien a semnat", "<null>", "102"},
                             {"Cmd_C", "Sună înainte", "<null>", "101"},
                             {"FactCI", "<null>", "<null>", "102"}}));
    EXPECT_TRUE(failsWith("update view_caf_kalvo set ruta = 'Sud' where nr_doc = '700012'", {},
                          "se pot modifica doar"));
    EXPECT_TRUE(failsWith("update view_caf_kalvo set obs_avz = 'x' where nr_doc = '700001'", {},
                          "nu are aviz"));
}

TEST_F(FixtureTest, BenchmarkOrdersAreListedThroughTheIndexes) {
    EXPECT_EQ(value("select sample_bench(20000)"), "20000");
    EXPECT_EQ(value("select count(*) from view_caf_kalvo where nr_doc like 'B%'"), "20000");
    // Departments, notes and invoices are all represented.
    EXPECT_EQ(value("select concat_ws('/', count(distinct cod_partener_departament), "
                    "count(data_doc_avzc) > 0, count(data_doc_factc) > 0, count(data_stoc) > 0) "
                    "from view_caf_kalvo where nr_doc like 'B%'"),
              "2/t/t/t");
    // EXPLAIN runs with the parameters replaced by literals so the planner sees real values. The
    // copy is needed because replace changes the string it is called on. The plan must use the
    // partner, department and date index and never read doc in full.
    const testenv::Rows plan = rows("explain " + QString(kOrderList)
                                                     .replace("$1", "current_date - 5")
                                                     .replace("$2", "current_date")
                                                     .replace("$3", "'KALVO MARKET SRL'")
                                                     .replace("$4", "'101'"));
    QString text;
    for (const QStringList& r : plan) text += r.value(0) + "\n";
    EXPECT_TRUE(text.contains("doc_cmdc_partener_dep_data")) << text.toStdString();
    EXPECT_FALSE(text.contains("Seq Scan on doc")) << text.toStdString();
}

// Rows in sample_fact_edi change how the invoice functions behave. eroare_generare makes
// generation fail with that text and create no invoice. nr_fact_null returns null but still
// creates the invoice. xml_dat makes the XML function return null, and a stored xml value is
// returned exactly as stored, including CR LF and "]]>".
TEST_F(FixtureTest, InvoiceFunctionKnobsFailReturnNullOrGiveTheXml) {
    const QString today = value("select current_date::text");
    const QString order = dateOf("Cmd_C", "700003");
    const QStringList gen = {"ion",    order, "Cmd_C", "700003", "Necumulat", today,
                             "FactCI", "Lei", order,   "AVZ_C",  "900003"};
    testenv::exec(testenv::companyDb(),
                  "insert into sample_fact_edi (nr_doc_avzc, eroare_generare) values ('900003', "
                  "'blocat de test')");
    EXPECT_TRUE(failsWith(kGenFact, gen, "blocat de test"));
    EXPECT_EQ(value("select count(*) from doc where nr_doc_baza = '900003' and tip_doc = "
                    "'FactCI'"),
              "0");

    testenv::exec(testenv::companyDb(),
                  "update sample_fact_edi set eroare_generare = null, nr_fact_null = true");
    EXPECT_EQ(rows(kGenFact, gen), (testenv::Rows{{QString()}}));
    // 500049 is the same number the generation test got; both start from the sample's FactCI
    // series value 500048.
    EXPECT_EQ(value("select nr_doc from doc where nr_doc_baza = '900003' and tip_doc = 'FactCI'"),
              "500049");

    const char* xml = "SELECT o_gen_xml_edi_exp_sup_fact($1, $2, $3)";
    testenv::exec(testenv::companyDb(), "update sample_fact_edi set xml_dat = true");
    EXPECT_EQ(rows(xml, {today, "FactCI", "500049"}), (testenv::Rows{{QString()}}));
    testenv::exec(testenv::companyDb(), "update sample_fact_edi set xml = E'<a>\\r\\n]]></a>'");
    EXPECT_EQ(value(xml, {today, "FactCI", "500049"}), "<a>\r\n]]></a>");
}

// Each run must rebuild the same uninvoiced set: 6 orders, each with a note and none invoiced, 3
// of them in department 101, and 4 lines on each note for 24 in all. This holds on the second run
// too, after the first run invoiced one of them.
TEST_F(FixtureTest, InvoiceBenchmarkOrdersComeAgainUninvoiced) {
    for (int run = 0; run < 2; ++run) {
        // The call returns the number of orders it made, 6 here for arguments 3 and 4.
        EXPECT_EQ(value("select sample_bench_facturi(3, 4)"), "6");
        EXPECT_EQ(value("select concat_ws('/', count(*), count(data_doc_avzc), "
                        "count(data_doc_factc), count(*) filter (where cod_partener_departament "
                        "= '101')) from view_caf_kalvo where nr_doc like 'F%'"),
                  "6/6/0/3");
        EXPECT_EQ(value("select count(*) from doc_poz where nr_doc like 'FA%'"), "24");
        // Invoice one, as the benchmark does; the next call takes it away again.
        const QString d = value("select (current_date - 400)::text");
        value(kGenFact, {"ion", d, "Cmd_C", "F000000001", "Necumulat", d, "FactCI", "Lei", d,
                         "AVZ_C", "FA000000001"});
    }
}

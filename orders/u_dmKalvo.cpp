/*
 * Sets up the order data module on the conVyr connection, without opening anything. It holds the
 * order list, three line queries and the delivery note's header, which follow the order row
 * through dsouDocKalvo, plus routes, work points, delegates, stock shortage, two statements and
 * four database functions. Each detail query names its parameters after the order row's key
 * columns and hands the same names to setMaster. Routes and work points get handlers that call the
 * member functions at the end of the file.
 */
#include "orders/u_dmKalvo.h"

#include "connection/u_dmCon.h"

TdmKalvo* dmKalvo = nullptr;

namespace {

using db::FieldDef;
using db::FieldType;
using db::ParamDir;

// Short forms for the tables below: they turn the Latin-1 literal names into QString, and required
// and readOnly default to false.
FieldDef str(const char* name, int size, bool required = false, bool readOnly = false) {
    return FieldDef::str(QString::fromLatin1(name), size, required, readOnly);
}
FieldDef of(const char* name, FieldType type, bool required = false, bool readOnly = false) {
    return FieldDef::of(QString::fromLatin1(name), type, required, readOnly);
}
// A parameter is an input unless a direction is given.
void param(db::Params& ps, const char* name, FieldType type, ParamDir dir = ParamDir::In) {
    ps.add(QString::fromLatin1(name), type, dir);
}

// The three keys a detail query follows, as the order row names them.
const QStringList kOrderKey{"data_doc", "tip_doc", "nr_doc"};
// The delivery note's key columns in the order row, with the _avzc suffix.
const QStringList kDeliveryNoteKey{"data_doc_avzc", "tip_doc_avzc", "nr_doc_avzc"};
// The invoice's key columns in the order row, with the _factc suffix.
const QStringList kInvoiceKey{"data_doc_factc", "tip_doc_factc", "nr_doc_factc"};

}  // namespace

// The order view's columns. The invoice key and ruta are read-only here, while the delivery-note
// key is required. A new list is built on each call.
db::FieldDefs TdmKalvo::orderRowFields() {
    return {
        of("data_doc", FieldType::Date, true),
        str("tip_doc", 7, true),
        str("nr_doc", 15, true),
        str("partener", 100),
        str("partener_punct_lucru", 50),
        str("cod_partener_departament", 11),
        of("data_inchidere", FieldType::Date),
        of("data_livrare", FieldType::Date),
        of("data_doc_avzc", FieldType::Date, true),
        str("tip_doc_avzc", 7, true),
        str("nr_doc_avzc", 15, true),
        of("data_stoc", FieldType::DateTime),
        of("data_listare_avzc", FieldType::DateTime),
        of("data_nir_client", FieldType::Date),
        of("data_doc_factc", FieldType::Date, false, true),
        str("tip_doc_factc", 7, false, true),
        str("nr_doc_factc", 15, false, true),
        of("data_edi_cmdc", FieldType::DateTime),
        of("data_listare_factc", FieldType::DateTime),
        of("data_edi_factc", FieldType::DateTime),
        str("ruta", 50, false, true),
        str("obs_cmd", 200),
        str("obs_avz", 200),
    };
}

// The document-line columns shared by the three line queries; each call returns its own list, so
// each query gets separate definitions.
db::FieldDefs TdmKalvo::lineRowFields() {
    return {
        of("data_doc", FieldType::Date, true),
        str("tip_doc", 7, true),
        str("nr_doc", 15, true),
        of("scv", FieldType::Integer, true),
        str("articol", 200, true),
        of("cant", FieldType::Double),
        of("pret", FieldType::Double),
        str("um", 5, true),
        of("proc_tva", FieldType::Double),
    };
}

TdmKalvo::TdmKalvo(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmKalvo"));
    // Null when dmCon has not been created; every query and statement below then gets no
    // connection.
    db::Connection* conVyr = dmCon ? &dmCon->conVyr : nullptr;

    // ---- order list -------------------------------------------------------------------------
    dsDocKalvo.connection = conVyr;
    param(dsDocKalvo.params(), "pDataIncep", FieldType::Date);
    param(dsDocKalvo.params(), "pDataSf", FieldType::String);
    param(dsDocKalvo.params(), "pPartener", FieldType::String);
    param(dsDocKalvo.params(), "pCodPartenerDepartament", FieldType::Unknown);
    // Orders come grouped by route, and within a route the newest date and the highest number come
    // first.
    dsDocKalvo.setSql(QStringLiteral(
        "select * from view_caf_kalvo where data_doc between :pDataIncep and :pDataSf and "
        "partener = :pPartener and cod_partener_departament = :pCodPartenerDepartament order by "
        "ruta, data_doc desc, tip_doc, nr_doc desc ;"));
    dsDocKalvo.setFieldDefs(orderRowFields());

    // ---- document lines and the delivery note's header, following the order row ------------
    const QString linesSql = QStringLiteral(
        "select data_doc, tip_doc, nr_doc, scv, articol, cant, pret, um, proc_tva from doc_poz "
        "where data_doc = :%1 and tip_doc = :%2 and nr_doc = :%3 order by scv ;");
    // Pairs a line query with its key list. The key points to a file-level constant, so it
    // outlives the loop.
    struct Detail {
        db::Query* q;
        const QStringList* key;
    };
    for (const Detail& d :
         {Detail{&dsDocPozCmdCKalvo, &kOrderKey}, Detail{&dsDocPozAvzCKalvo, &kDeliveryNoteKey},
          Detail{&dsDocPozFactCIKalvo, &kInvoiceKey}}) {
        d.q->connection = conVyr;
        // Adds one parameter per key column, named exactly as the column and with the default type
        // and direction.
        for (const QString& k : *d.key) d.q->params().add(k);
        // Fills the placeholders with the key names. For the delivery note, ":%1" becomes
        // ":data_doc_avzc", so the query reads "where data_doc = :data_doc_avzc and tip_doc =
        // :tip_doc_avzc and nr_doc = :nr_doc_avzc".
        d.q->setSql(linesSql.arg((*d.key)[0], (*d.key)[1], (*d.key)[2]));
        d.q->setFieldDefs(lineRowFields());
        // Ties the query to dsouDocKalvo by the same three names that its parameters carry.
        d.q->setMaster(dsouDocKalvo, *d.key);
    }

    dsDocAvzC_Kalvo.connection = conVyr;
    // The same pattern as the line queries, with the SQL written out because its column list
    // differs.
    for (const QString& k : kDeliveryNoteKey) dsDocAvzC_Kalvo.params().add(k);
    dsDocAvzC_Kalvo.setSql(QStringLiteral(
        "select data_doc, tip_doc, nr_doc, partener, partener_punct_lucru from doc where "
        "data_doc = :data_doc_avzc and tip_doc = :tip_doc_avzc and nr_doc = :nr_doc_avzc ;"));
    dsDocAvzC_Kalvo.setFieldDefs({
        of("data_doc", FieldType::Date, true),
        str("tip_doc", 7, true),
        str("nr_doc", 15, true),
        str("partener", 100),
        str("partener_punct_lucru", 50),
    });
    // The header follows the same delivery-note key as dsDocPozAvzCKalvo, so both show the same
    // delivery note.
    dsDocAvzC_Kalvo.setMaster(dsouDocKalvo, kDeliveryNoteKey);

    // ---- routes: edited in place; values the database sets show at once ------------------
    dsRuta.connection = conVyr;
    dsRuta.setSql(QStringLiteral("select * from ruta order by ruta ;"));
    dsRuta.setFieldDefs({
        str("ruta", 50, true),
        str("den_ruta", 100, true),
        str("eu_punct_lucru", 50, true),
        of("discontinued", FieldType::Boolean),
    });
    dsRuta.readBack = true;
    // eu_punct_lucru is required, so a new route row gets its value from dsRutaNewRecord as soon
    // as it is created, before anything is posted.
    dsRuta.onNewRecord = [this](db::Dataset& ds) { dsRutaNewRecord(ds); };

    // ---- the customer's work points -------------------------------------------------------
    dsPartPctLucruKalvo.connection = conVyr;
    param(dsPartPctLucruKalvo.params(), "pPartener", FieldType::String);
    dsPartPctLucruKalvo.setSql(
        QStringLiteral("select * from partener_punct_lucru where partener = :pPartener order by "
                       "localit_punct_lucru asc ;"));
    dsPartPctLucruKalvo.setFieldDefs({
        str("partener", 100, true),
        str("partener_punct_lucru", 50, true),
        str("localit_punct_lucru", 30),
        str("cod_fiscal_partener_punct_lucru", 15),
        str("adresa_punct_lucru", 100),
        str("strada_pl", 50),
        str("nr_strada_pl", 10),
        str("bloc_pl", 10),
        str("scara_pl", 5),
        str("etaj_pl", 5),
        str("apt_pl", 5),
        str("sector_pl", 1),
        str("cod_postal_adresa_pl", 6),
        str("telefon_pl", 50),
        str("email_adr_pl", 50),
        of("adr_pl_cod_iso_tara", FieldType::Memo),
        of("adr_pl_cod_iso_judet", FieldType::Memo),
        of("adr_pl_judet", FieldType::Memo),
        of("adr_pl_localitate", FieldType::Memo),
        of("adr_pl_strada", FieldType::Memo),
        of("adr_pl_nr_strada", FieldType::Memo),
        of("adr_pl_adresa", FieldType::Memo),
        str("gln_pl", 13),
        of("orar_receptie_marfa", FieldType::Memo),
        str("magazie_pl", 5),
        str("comisionar", 100),
        of("data_export", FieldType::DateTime),
        of("data_import", FieldType::DateTime),
        of("discontinued", FieldType::Boolean, true),
        str("gr_partener_pl", 20),
        str("ruta", 50),
        str("cod_partener_punct_lucru", 23),
    });
    dsPartPctLucruKalvo.emptyStringAsNull = true;
    // Set here as well as in the handler: the handler runs while the filter is being applied,
    // and changing the option from there would re-apply the filter from inside itself.
    dsPartPctLucruKalvo.setFilterCaseInsensitive(true);
    // Every row passes this handler; filtering itself comes from the dataset's filter expression.
    dsPartPctLucruKalvo.onFilterRecord = [this](db::Dataset& ds) {
        return dsPartPctLucruKalvoFilterRecord(ds);
    };

    // ---- delegates seen on a route in the last two weeks ----------------------------------
    dsDelegatiRuta.connection = conVyr;
    param(dsDelegatiRuta.params(), "pPartener", FieldType::String);
    param(dsDelegatiRuta.params(), "pRuta", FieldType::String);
    // "distinct on" the three columns returns each delegate, vehicle and plate combination once.
    // Only AVZ_C documents of the partner from the last 14 days count, and only those whose work
    // point lies on the given route.
    dsDelegatiRuta.setSql(QStringLiteral(
        "select distinct on (doc.delegat_nume, doc.transport_mijloc, doc.transport_nr ) "
        "doc.delegat_nume, doc.transport_mijloc, doc.transport_nr from doc left outer join "
        "partener_punct_lucru on doc.partener = partener_punct_lucru.partener and "
        "doc.partener_punct_lucru = partener_punct_lucru.partener_punct_lucru where doc.data_doc "
        ">= current_date - 14 and doc.tip_doc = 'AVZ_C' and doc.partener = :pPartener and "
        "partener_punct_lucru.ruta= :pRuta order by doc.delegat_nume, doc.transport_mijloc, "
        "doc.transport_nr ;"));
    dsDelegatiRuta.setFieldDefs({
        str("delegat_nume", 50, false, true),
        str("transport_mijloc", 25),
        str("transport_nr", 25),
    });

    // ---- a route's stock shortage ------------------------------------------------------------
    dsLipsaStocPeRuta.connection = conVyr;
    param(dsLipsaStocPeRuta.params(), "pDataIncep", FieldType::Date);
    param(dsLipsaStocPeRuta.params(), "pDataSf", FieldType::Date);
    param(dsLipsaStocPeRuta.params(), "pPartener", FieldType::String);
    param(dsLipsaStocPeRuta.params(), "pCodPartenerDepartament", FieldType::String);
    param(dsLipsaStocPeRuta.params(), "pRuta", FieldType::String);
    // The inner query sums the needed quantity per partner, department, source store, route and
    // article. It takes Cmd_C orders in the date range that have no AVZ_C based on them, positive
    // quantities and stockable articles only. Current stock is then joined by article and store.
    // cant_lipsa is the need minus the stock, with missing stock counted as 0, and it is null when
    // the need does not exceed the stock. Rows with a null cant_lipsa are dropped. Example: need
    // 10, stock 4 gives 6; need 3, stock 5 is dropped; need 7 with no stock row gives 7.
    dsLipsaStocPeRuta.setSql(QStringLiteral(
        "select * from ( select *, case when cant_nec > coalesce(cant_disp, 0) then cant_nec - "
        "coalesce(cant_disp, 0) end as cant_lipsa from ( select nec.*, "
        "cast(view_stoc_curent_ma_simplu.cant as numeric) as cant_disp from ( select "
        "doc.partener, doc.cod_partener_departament, doc.magazie_sursa, partener_punct_lucru.ruta, "
        "doc_poz.articol, cast(sum(cant) as numeric) as cant_nec from doc left outer join doc_poz "
        "on doc.data_doc = doc_poz.data_doc and doc.tip_doc = doc_poz.tip_doc and doc.nr_doc = "
        "doc_poz.nr_doc left outer join partener_punct_lucru on doc.partener = "
        "partener_punct_lucru.partener and doc.partener_punct_lucru = "
        "partener_punct_lucru.partener_punct_lucru left outer join articol on doc_poz.articol = "
        "articol.articol left outer join (select distinct data_doc_baza, tip_doc_baza, "
        "nr_doc_baza from doc where tip_doc = 'AVZ_C' and tip_doc_baza = 'Cmd_C' ) as cmdc_cu_avzc "
        "on doc.data_doc = cmdc_cu_avzc.data_doc_baza and doc.tip_doc = cmdc_cu_avzc.tip_doc_baza "
        "and doc.nr_doc = cmdc_cu_avzc.nr_doc_baza where doc.data_doc between :pDataIncep and "
        ":pDataSf and doc.tip_doc = 'Cmd_C' and doc.partener = :pPartener and "
        "doc.cod_partener_departament = :pCodPartenerDepartament and partener_punct_lucru.ruta = "
        ":pRuta and doc_poz.cant > 0 and articol.da_nu_stocabil and cmdc_cu_avzc.data_doc_baza is "
        "null group by doc.partener, doc.cod_partener_departament, doc.magazie_sursa, "
        "partener_punct_lucru.ruta, doc_poz.articol order by doc.partener, "
        "doc.cod_partener_departament, partener_punct_lucru.ruta, doc_poz.articol ) as nec left "
        "outer join view_stoc_curent_ma_simplu on nec.articol = view_stoc_curent_ma_simplu.articol "
        "and nec.magazie_sursa = view_stoc_curent_ma_simplu.magazie_sursa ) as q ) as lipsa_stoc "
        "where cant_lipsa is not null ;"));
    // Every shortage column is read-only, since the result is computed.
    dsLipsaStocPeRuta.setFieldDefs({
        str("partener", 100, false, true),
        str("cod_partener_departament", 11, false, true),
        str("magazie_sursa", 5, false, true),
        str("ruta", 50, false, true),
        str("articol", 200, false, true),
        of("cant_nec", FieldType::Double, false, true),
        of("cant_disp", FieldType::Double, false, true),
        of("cant_lipsa", FieldType::Double, false, true),
    });

    // ---- statements --------------------------------------------------------------------------
    for (db::Statement* s : {&PgSQLStergeUnDoc, &PgSQLDelistareDoc}) {
        // Both statements take the same three-part document key under the same parameter names.
        s->connection = conVyr;
        param(s->params(), "pDataDoc", FieldType::Date);
        param(s->params(), "pTipDoc", FieldType::String);
        param(s->params(), "pNrDoc", FieldType::String);
    }
    // Deletes the document's header row in doc, found by its full key.
    PgSQLStergeUnDoc.setSql(QStringLiteral(
        "delete from doc where data_doc = :pDataDoc and tip_doc = :pTipDoc and nr_doc = :pNrDoc "
        ";"));
    // Clears only data_listare on the document, leaving the rest of the row as it is.
    PgSQLDelistareDoc.setSql(QStringLiteral(
        "update doc set data_listare = null where data_doc = :pDataDoc and tip_doc = :pTipDoc and "
        "nr_doc = :pNrDoc ;"));

    // ---- database functions: outputs are read from the answer in declaration order ----------
    for (auto [f, name] : {std::pair{&o_stoc_scad, "o_stoc_scad"},
                           std::pair{&o_stoc_scad_anul, "o_stoc_scad_anul"}}) {
        f->connection = conVyr;
        // The result parameter is declared first and does not appear in the SQL; the function's
        // answer is read into it.
        param(f->params(), "result", FieldType::Boolean, ParamDir::Result);
        param(f->params(), "vdata_doc", FieldType::Date);
        param(f->params(), "vtip_doc", FieldType::Memo);
        param(f->params(), "vnr_doc", FieldType::Memo);
        // The function's name goes into the call. For example, the first pair gives "SELECT
        // o_stoc_scad(:vdata_doc, :vtip_doc, :vnr_doc)".
        f->setSql(QStringLiteral("SELECT %1(:vdata_doc, :vtip_doc, :vnr_doc)")
                      .arg(QString::fromLatin1(name)));
    }

    {
        db::Params& p = o_gen_fact_din_avizele_cmdc.params();
        o_gen_fact_din_avizele_cmdc.connection = conVyr;
        param(p, "pemitent", FieldType::Memo);
        param(p, "pdatacmdc", FieldType::Date);
        param(p, "ptipcmdc", FieldType::Memo);
        param(p, "pnrcmdc", FieldType::Memo);
        param(p, "pmodgenerare", FieldType::Memo);
        param(p, "pdatafact", FieldType::Date);
        param(p, "ptipfact", FieldType::Memo);
        param(p, "pmonedafact", FieldType::Memo);
        param(p, "pdataavzc", FieldType::Date);
        param(p, "ptipavzc", FieldType::Memo);
        param(p, "pnravzc", FieldType::Memo);
        // pnrfact is an output only: it is absent from the call's eleven arguments and is read
        // back from the answer.
        param(p, "pnrfact", FieldType::Memo, ParamDir::Out);
        o_gen_fact_din_avizele_cmdc.setSql(QStringLiteral(
            "SELECT o_gen_fact_din_avizele_cmdc(:pemitent, :pdatacmdc, :ptipcmdc, :pnrcmdc, "
            ":pmodgenerare, :pdatafact, :ptipfact, :pmonedafact, :pdataavzc, :ptipavzc, "
            ":pnravzc)"));
    }

    {
        db::Params& p = o_gen_avzc_din_cmdc_kalvo.params();
        o_gen_avzc_din_cmdc_kalvo.connection = conVyr;
        param(p, "pemitent", FieldType::Memo);
        param(p, "pdatacmdc", FieldType::Date);
        param(p, "ptipcmdc", FieldType::Memo);
        param(p, "pnrcmdc", FieldType::Memo);
        param(p, "pdatadoc", FieldType::Date);
        param(p, "ptipdoc", FieldType::Memo);
        // pnrdoc is passed into the call and its value is read back from the answer.
        param(p, "pnrdoc", FieldType::Memo, ParamDir::InOut);
        param(p, "pnumedelegat", FieldType::Memo);
        param(p, "ptransportmijloc", FieldType::Memo);
        param(p, "ptransportnr", FieldType::Memo);
        o_gen_avzc_din_cmdc_kalvo.setSql(QStringLiteral(
            "SELECT o_gen_avzc_din_cmdc_kalvo(:pemitent, :pdatacmdc, :ptipcmdc, :pnrcmdc, "
            ":pdatadoc, :ptipdoc, :pnrdoc, :pnumedelegat, :ptransportmijloc, :ptransportnr)"));
    }
}

// Accepts every row. The flag is normally already set by the constructor, so this only acts when
// the option has been switched off since then.
bool TdmKalvo::dsPartPctLucruKalvoFilterRecord(db::Dataset& DataSet) {
    // The work-points window's expression alone decides; it only has to ignore case.
    if (!DataSet.filterCaseInsensitive()) DataSet.setFilterCaseInsensitive(true);
    return true;
}

// Runs for each new route row and fills the required eu_punct_lucru with a fixed default that the
// user can overwrite.
void TdmKalvo::dsRutaNewRecord(db::Dataset& DataSet) {
    DataSet.setValue(QStringLiteral("eu_punct_lucru"), QStringLiteral("SEDIUL CENTRAL"));
}

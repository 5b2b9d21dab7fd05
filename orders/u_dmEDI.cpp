/*
 * Sets up the EDI data module's two database objects on the shared conVyr connection, without
 * opening either. One is a stored function that takes the invoice key and returns its XML through
 * the out parameter ptextxml. The other is a query on the web-services table for the provider's
 * settings row.
 */
#include "orders/u_dmEDI.h"

#include "connection/u_dmCon.h"

TdmEDI* dmEDI = nullptr;

TdmEDI::TdmEDI(QObject* parent) : QObject(parent) {
    using db::FieldDef;
    using db::FieldType;
    setObjectName(QStringLiteral("dmEDI"));
    // When dmCon does not exist yet, both objects are left with a null connection.
    db::Connection* conVyr = dmCon ? &dmCon->conVyr : nullptr;

    o_gen_xml_edi_exp_sup_fact.connection = conVyr;
    db::Params& p = o_gen_xml_edi_exp_sup_fact.params();
    p.add(QStringLiteral("pdatadoc"), FieldType::Date);
    p.add(QStringLiteral("ptipdoc"), FieldType::String);
    p.add(QStringLiteral("pnrdoc"), FieldType::String);
    p.add(QStringLiteral("ptextxml"), FieldType::Memo, db::ParamDir::Out);
    o_gen_xml_edi_exp_sup_fact.setSql(
        QStringLiteral("SELECT o_gen_xml_edi_exp_sup_fact(:pdatadoc, :ptipdoc, :pnrdoc)"));

    dsFirmaServiciiWebExpertSupp.connection = conVyr;
    dsFirmaServiciiWebExpertSupp.setSql(
        QStringLiteral("select * from firma_servicii_web where firma = 'ExpertSupp_standard' ;"));
    // Every provider column is declared as a memo field; the second argument marks the ones the
    // row must fill, so firma, client_id and user_name are required.
    const auto text = [](const char* name, bool required = false) {
        return FieldDef::of(QString::fromLatin1(name), FieldType::Memo, required);
    };
    dsFirmaServiciiWebExpertSupp.setFieldDefs({
        text("firma", true),
        text("client_id", true),
        text("client_den"),
        text("user_name", true),
        text("user_pass"),
        text("adresa_ip"),
        text("protocol_transmisie"),
        text("id_eu"),
        text("nume_eu"),
        text("magazie"),
    });
}

#pragma once
// The EDI data module: the database function that renders an invoice as EDI XML and the EDI
// provider's settings. No handlers of its own.

#include <QObject>

#include "platform/db/Query.h"

class TdmEDI : public QObject {
    Q_OBJECT
  public:
    explicit TdmEDI(QObject* parent = nullptr);

    // Set pdatadoc, ptipdoc, pnrdoc (the invoice key), execute, read ptextxml.
    db::StoredFunction o_gen_xml_edi_exp_sup_fact{QStringLiteral("o_gen_xml_edi_exp_sup_fact")};
    // Exactly one row is expected: scheme, address and key of the provider.
    db::Query dsFirmaServiciiWebExpertSupp{QStringLiteral("dsFirmaServiciiWebExpertSupp")};
};

extern TdmEDI* dmEDI;

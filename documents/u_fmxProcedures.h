#pragma once
// The procedures module: fetches a document's PDF from the report service, saves it, mails it.
// Never shown.

#include "platform/ui/Form.h"

class TfmxProcedures : public ui::Form {
    Q_OBJECT
  public:
    explicit TfmxProcedures(QWidget* parent = nullptr);
};

extern TfmxProcedures* fmxProcedures;

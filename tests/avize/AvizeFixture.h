#pragma once
// The order window over the test company database, its command strip open, with a modal
// script that also notes, at every box, how often the order list had been read by then (so a
// test sees whether the list was re-read before an error was shown).

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "tests/orders/OrdersFixture.h"

class AvizeScript : public testsupport::ModalScript {
  public:
    std::vector<long long> listReadsAtBox;
    // Runs when an information box is shown, before it is recorded.
    std::function<void(const QString&)> onMessage;

    void errorBox(const QString& text) override;
    void messageBox(const QString& text) override;
};

class AvizeTest : public OrdersTest {
  protected:
    void SetUp() override;

    // Adds the batch sample (routes NORD_1, nord_1, NORD-1, Est%, Est-2; orders 7200xx 20 to
    // 23 days back) and sets the period to cover it.
    static void loadBatchSample();
    // Loads department 101, selects the order and turns the route filter on.
    static void filterRouteOf(const QString& nrDoc);

    // The live delivery note of the order nr dated daysBack days ago: "number|date|delegate|
    // vehicle kind|vehicle number|issuer" (null shown as <null>), or empty text when none.
    static QString noteOf(const QString& nr, int daysBack);
    static int noteCount();
    static long long listReads();
    // The grid's text of the current order row in the column headed header.
    static QString currentCell(const QString& header);
    static QString currentOrder();

    AvizeScript probe;
};

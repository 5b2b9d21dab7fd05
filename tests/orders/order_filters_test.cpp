// The route filter and the number filter of the customer-order window, typed and clicked as the
// operator does, checked against what the grid shows.

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "tests/orders/OrdersFixture.h"

namespace {

const QString kRefuseRoute =
    "Nu se poate filtra ruta atunci cand este activ unul din cele trei filtre, si anume: Nr. "
    "Comanda, Nr.Aviz, Nr.Factura!";
const QString kRefuseNumber =
    "Filtru ruta este activ, pentru a putea face filtru apasati butonul \"Defiltreaza ruta\"...";

bool routeFilterOn() {
    return !wCmdCKalvo->ButtonFiltreazaRuta->isEnabled() &&
           wCmdCKalvo->ButtonDefiltreazaRuta->isEnabled();
}
bool routeFilterOff() {
    return wCmdCKalvo->ButtonFiltreazaRuta->isEnabled() &&
           !wCmdCKalvo->ButtonDefiltreazaRuta->isEnabled();
}

}  // namespace

using RouteFilterTest = OrdersTest;
using NumberFilterTest = OrdersTest;

TEST_F(RouteFilterTest, ShowsTheCurrentRouteIgnoringCaseAndStoresIt) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700003"));  // work point on route "Nord"
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_TRUE(routeFilterOn());
    EXPECT_EQ(dmKalvo->dsDocKalvo.filter(), "ruta='Nord'");
    EXPECT_EQ(wKalvoDialogGenAvzC->pRuta, "Nord");
    // Nord and NORD alike.
    const QStringList nord = expectedOrders("101", 5, "upper(ruta) = 'NORD'");
    EXPECT_EQ(gridOrderNumbers(), nord);
    EXPECT_GT(expectedOrders("101", 5, "ruta = 'NORD'").size(), 0);
    EXPECT_GT(expectedOrders("101", 5, "ruta = 'Nord'").size(), 0);
    // The number fields stay enabled.
    EXPECT_TRUE(wCmdCKalvo->EditFiltruCmd->isEnabled());

    // The other department keeps the filter and the buttons as they are.
    click(wCmdCKalvo->ButtonCauta102);
    EXPECT_TRUE(routeFilterOn());
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("102", 5, "upper(ruta) = 'NORD'"));

    // Off: every order again; the stored route stays.
    click(wCmdCKalvo->ButtonDefiltreazaRuta);
    EXPECT_TRUE(routeFilterOff());
    EXPECT_FALSE(dmKalvo->dsDocKalvo.filtered());
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("102"));
    EXPECT_EQ(wKalvoDialogGenAvzC->pRuta, "Nord");
    EXPECT_TRUE(script.errors().isEmpty());
}

TEST_F(RouteFilterTest, RouteWithAnApostrophe) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700011"));  // route "Drumul lui Ion's"
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
    EXPECT_EQ(dmKalvo->dsDocKalvo.filter(), "ruta='Drumul lui Ion''s'");
    EXPECT_EQ(wKalvoDialogGenAvzC->pRuta, "Drumul lui Ion's");
    const QStringList expected = expectedOrders("101", 5, "ruta = 'Drumul lui Ion''s'");
    EXPECT_GE(expected.size(), 2);
    EXPECT_EQ(gridOrderNumbers(), expected);
}

TEST_F(RouteFilterTest, Refusals) {
    click(wCmdCKalvo->ButtonCauta101);

    // A work point without a route.
    ASSERT_TRUE(selectOrder("700017"));
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_EQ(script.errors(), QStringList{"Nu se filtreaza pe valoare null."});
    EXPECT_TRUE(routeFilterOff());
    EXPECT_FALSE(dmKalvo->dsDocKalvo.filtered());
    script.clearShown();

    // A number filter is on, even in one field only.
    const std::pair<QLineEdit*, QString> typed[] = {{wCmdCKalvo->EditFiltruCmd, "7000"},
                                                    {wCmdCKalvo->EditFiltruAviz, "9"},
                                                    {wCmdCKalvo->EditFiltruFact, "5"}};
    for (const auto& [field, text] : typed) {
        SCOPED_TRACE(field->objectName().toStdString());
        type(field, text);
        const QStringList shown = gridOrderNumbers();
        ASSERT_FALSE(shown.isEmpty());
        selectOrder(shown.first());
        click(wCmdCKalvo->ButtonFiltreazaRuta);
        EXPECT_EQ(script.errors(), QStringList{kRefuseRoute});  // ends in "!": no full stop
        EXPECT_TRUE(routeFilterOff());
        EXPECT_EQ(gridOrderNumbers(), shown);
        script.clearShown();
        field->clear();
    }

    // All three empty again: accepted.
    EXPECT_FALSE(dmKalvo->dsDocKalvo.filtered());
    ASSERT_TRUE(selectOrder("700003"));
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_TRUE(script.errors().isEmpty());
    EXPECT_TRUE(routeFilterOn());
}

TEST_F(RouteFilterTest, DoesNothingBeforeASearchOrOnAnEmptyList) {
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_TRUE(routeFilterOff());
    EXPECT_TRUE(script.shown().isEmpty());

    wCmdCKalvo->DataIncep->setDate(QDate::currentDate().addDays(1));
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(gridOrderNumbers().isEmpty());
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    EXPECT_TRUE(routeFilterOff());
    EXPECT_FALSE(dmKalvo->dsDocKalvo.filtered());
    EXPECT_TRUE(wKalvoDialogGenAvzC->pRuta.isEmpty());
    EXPECT_TRUE(script.shown().isEmpty());
}

TEST_F(NumberFilterTest, PrefixesOfTheThreeNumbers) {
    click(wCmdCKalvo->ButtonCauta101);
    type(wCmdCKalvo->EditFiltruCmd, "12");
    // The expression as the window builds it.
    EXPECT_EQ(dmKalvo->dsDocKalvo.filter(),
              "nr_doc like '12%' and nr_doc_avzc like '%' and nr_doc_factc like '%'");
    EXPECT_TRUE(gridOrderNumbers().isEmpty());
    wCmdCKalvo->EditFiltruCmd->clear();
    EXPECT_FALSE(dmKalvo->dsDocKalvo.filtered());
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101"));

    struct Case {
        const char* cmd;
        const char* aviz;
        const char* fact;
        const char* where;  // the same rows, in SQL
    } cases[] = {
        {"70001", "", "", "nr_doc like '70001%'"},
        // Wildcards typed by the operator keep their meaning.
        {"7000_1", "", "", "nr_doc like '7000_1%'"},
        {"%5", "", "", "nr_doc like '%5%'"},
        {"7000*3", "", "", "nr_doc like '7000%3%'"},
        // An empty field passes orders without that document; a typed one needs it.
        {"", "9", "", "nr_doc_avzc like '9%'"},
        {"", "", "5", "nr_doc_factc like '5%'"},
        {"7000", "9000", "", "nr_doc like '7000%' and nr_doc_avzc like '9000%'"},
        {"7000", "9000", "x", "false"},
        // An apostrophe is only a character of the prefix.
        {"7'", "", "", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cmd) + "/" + c.aviz + "/" + c.fact);
        wCmdCKalvo->EditFiltruCmd->clear();
        wCmdCKalvo->EditFiltruAviz->clear();
        wCmdCKalvo->EditFiltruFact->clear();
        type(wCmdCKalvo->EditFiltruCmd, c.cmd);
        type(wCmdCKalvo->EditFiltruAviz, c.aviz);
        type(wCmdCKalvo->EditFiltruFact, c.fact);
        EXPECT_EQ(gridOrderNumbers(), expectedOrders("101", 5, c.where));
    }
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join("|").toStdString();
}

TEST_F(NumberFilterTest, IgnoresCaseAndSurvivesSearches) {
    testenv::exec(testenv::companyDb(),
                  "insert into doc (data_doc, tip_doc, nr_doc, partener, partener_punct_lucru, "
                  "cod_partener_departament) values (current_date, 'Cmd_C', 'AB123', "
                  "'KALVO MARKET SRL', 'KALVO Sibiu', '101'), (current_date, 'Cmd_C', 'AB777', "
                  "'KALVO MARKET SRL', 'KALVO Sibiu', '102')");
    click(wCmdCKalvo->ButtonCauta101);
    type(wCmdCKalvo->EditFiltruCmd, "ab");
    EXPECT_EQ(gridOrderNumbers(), QStringList{"AB123"});
    // A new search keeps the filter over the new rows.
    click(wCmdCKalvo->ButtonCauta102);
    EXPECT_EQ(gridOrderNumbers(), QStringList{"AB777"});
    wCmdCKalvo->refreshAndReselect();
    EXPECT_EQ(gridOrderNumbers(), QStringList{"AB777"});
}

TEST_F(NumberFilterTest, RefusedOnEveryKeystrokeWhileTheRouteFilterIsOn) {
    click(wCmdCKalvo->ButtonCauta101);
    ASSERT_TRUE(selectOrder("700003"));
    click(wCmdCKalvo->ButtonFiltreazaRuta);
    const QStringList nord = gridOrderNumbers();
    ASSERT_FALSE(nord.isEmpty());

    type(wCmdCKalvo->EditFiltruCmd, "700");
    EXPECT_EQ(script.errors(), QStringList(3, kRefuseNumber));  // ends in ".": unchanged
    EXPECT_EQ(wCmdCKalvo->EditFiltruCmd->text(), "700");        // the typed text stays
    EXPECT_EQ(dmKalvo->dsDocKalvo.filter(), "ruta='Nord'");
    EXPECT_EQ(gridOrderNumbers(), nord);
    EXPECT_TRUE(routeFilterOn());
    script.clearShown();

    // Off: all orders, and the typed text does nothing until a field changes.
    click(wCmdCKalvo->ButtonDefiltreazaRuta);
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101"));
    EXPECT_EQ(wCmdCKalvo->EditFiltruCmd->text(), "700");
    type(wCmdCKalvo->EditFiltruCmd, "01");
    EXPECT_EQ(gridOrderNumbers(), expectedOrders("101", 5, "nr_doc like '70001%'"));
    EXPECT_TRUE(script.errors().isEmpty());
}

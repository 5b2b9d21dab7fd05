#pragma once
// Stock, delisting and deletion commands of the order window: take the current order's
// delivery note out of stock and back, clear the listing mark of its note or invoice, delete
// its note. Each runs one function or statement of the order data module and shows the list
// again with the same order selected.

class TwCmdCKalvo;

namespace db {
class Params;
}

namespace orders {

class StocCommands {
  public:
    explicit StocCommands(TwCmdCKalvo& window) : w_(window) {}

    void scadeStoc();       // "ScadeStoc"
    void scadeStocAnul();   // "Anuleaza scadere stoc"
    void delisteazaAviz();  // "Delisteaza Aviz"
    void delisteazaFactura();
    void deleteAviz();  // "Delete Aviz", after "Sigur ?"

  private:
    enum class Doc { Aviz, Factura };
    enum class Move { Out, Back };
    void stockMove(Move move);
    // The statement on the current row's note or invoice; the list is re-read only after it ran.
    void statementOn(Doc doc, bool deletion);

    TwCmdCKalvo& w_;
};

}  // namespace orders

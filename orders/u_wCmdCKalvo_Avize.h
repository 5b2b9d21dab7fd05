#pragma once
// Delivery-note generation of the order window: one order ("Genereaza Aviz") and a route batch
// ("Genereaza Avize") through the stock-shortage window and the delivery-notes dialog. The
// notes themselves are made by the company database's function; the window only passes the
// order's key, the note date and the delegate, and shows the re-read list.

class TwCmdCKalvo;

namespace orders {

class AvizeCommands {
  public:
    explicit AvizeCommands(TwCmdCKalvo& window) : w_(window) {}

    // The note of the current order; with no list loaded or an empty list, nothing happens.
    void genereazaAviz();
    // A note for every listed order of the filtered route that has none.
    void genereazaAvize();

  private:
    TwCmdCKalvo& w_;
};

}  // namespace orders

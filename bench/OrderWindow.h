#pragma once
// The order window and the modules it works with, registered and created as the program creates
// them, the company connection pointed at the test server. A benchmark's own setup holds one and
// goes on from there (window size, modal answers, sample rows):
//
//     struct Program {
//         bench::OrderWindowModules modules{wKalvoDialogGenAvzC};  // and a dialog it drives
//         Program() { wCmdCKalvo->show(); ... }
//     };

#include "app/ModuleRegistry.h"
#include "bench/BenchDb.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"

namespace bench {

struct OrderWindowModules {
    app::ModuleRegistry registry;

    // extra: further modules a benchmark needs (dialogs, the procedures module), created after
    // these, in the order given.
    template <class... Module>
    explicit OrderWindowModules(Module*&... extra) {
        registry.add(dmCon);
        registry.add(wCmdCKalvo);
        registry.add(dmKalvo);
        registry.add(wDocPozCmdC);
        registry.add(wDocPozAvzC);
        registry.add(wDocPozFactCI);
        registry.add(dmEDI);
        registry.add(wEstiSigur);
        (registry.add(extra), ...);
        registry.createAll();
        configure(dmCon->conVyr);
    }
};

}  // namespace bench

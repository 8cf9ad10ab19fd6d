// Case 6: a typical combine as the cashier meets it. The merge dialog on the offscreen
// platform, opened on a hotel of 40 open postings of 8 accounts, every posting ticked (untimed);
// timed are the OK command up to the question "确定合帐？" (the selection and the preview) and
// the answer up to the outcome "合帐成功!", which the dialog shows once the list is reloaded
// and shown again. Its lower bound runs the same SQL through the db layer alone: the preview's
// reads, the merge (MergeRun) and the reload (LoadTrans), without any widget.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <stdexcept>

#include "bench/Cases.h"
#include "bench/MergeSetup.h"
#include "bench/Report.h"
#include "bench/WhenReady.h"
#include "combine/MergePreview.h"
#include "combine/PostingLoader.h"
#include "dialogs/KolvisarDlg.h"
#include "dialogs/KolvisarTemplate.h"
#include "module/ModuleState.h"
#include "platform/text/Format.h"

namespace kvbench {

namespace {

using Clock = std::chrono::steady_clock;
using kv::text::Format;

std::unique_ptr<CDatabase> Open(const BenchDb& db) {
    auto conn = std::make_unique<CDatabase>();
    conn->SetLoginTimeout(30);
    conn->OpenEx(db.ConnectString());
    return conn;
}

struct Run {
    double ms = 0;
    double first = 0;  // the dialog: OK to the question; the layer: the preview's reads
    std::string digest;
};

// The two message boxes of the merge command, answered as they show ("yes", then "ok"); the
// times between are the cashier's, not the program's.
class Answers {
  public:
    Answers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(0);
    }
    Clock::time_point questionShown, answered, outcomeShown;
    QString outcome;

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "messagebox" || !box->isVisible()) return;
        const bool question = outcome.isNull() && questionShown == Clock::time_point();
        if (question) {
            questionShown = Clock::now();
        } else {
            outcomeShown = Clock::now();
            outcome = box->text();
        }
        auto* button = box->findChild<QAbstractButton*>(question ? "yes" : "ok");
        if (!button) {
            box->reject();
            return;
        }
        if (question) answered = Clock::now();
        button->click();
    }
    QTimer timer_;
};

Run DialogCombine(const Hotel& hotel) {
    auto db = hotel.db->Clone("combine");
    Run run;
    {
        auto update = Open(*db), query = Open(*db);
        kv::module::ScopedModuleState state(hotel.facts.host, update.get(), query.get());
        CKolvisarDlg dialog(nullptr, hotel.facts.roomText);
        std::string failure;
        WhenNoWorkPending([&] {
            auto* all =
                qobject_cast<QAbstractButton*>(dialog.GetDlgItem(kv::dialogs::IDC_POSTING_ALL));
            auto* ok = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK));
            if (!all || !ok) {
                failure = "the dialog has no OK or select-all button";
            } else {
                all->click();
                QApplication::processEvents();
                Answers answers;
                const auto start = Clock::now();
                ok->click();  // returns once the outcome is answered
                run.first = Ms(answers.questionShown - start);
                run.ms = run.first + Ms(answers.outcomeShown - answers.answered);
                if (answers.outcome != QString::fromUtf8("合帐成功!"))
                    failure = "the combine did not succeed: " + answers.outcome.toStdString();
            }
            dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
        if (!failure.empty()) throw std::runtime_error(failure);
    }
    run.digest = Digest(*db);
    return run;
}

Run LayerCombine(const Hotel& hotel) {
    auto db = hotel.db->Clone("combinebound");
    Run run;
    {
        auto update = Open(*db), query = Open(*db);
        Selection s = LoadAndTickAll(*query, hotel.facts);
        const auto start = Clock::now();
        kv::dialogs::MergePreviewLines(*query, s.target, s.accounts, s.postings, s.debit, s.credit);
        run.first = Ms(Clock::now() - start);
        AccountSet accounts = s.accounts;
        MergeRun merge(*update, *query, s.target, accounts, s.postings);
        if (!merge.Execute(s.debit, s.credit))
            throw std::runtime_error("the merge failed: " + merge.LastError());
        Postings reloaded;
        kv::dialogs::LoadTrans(*query, s.accounts, reloaded);
        run.ms = Ms(Clock::now() - start);
        if (reloaded.Count() != 0) throw std::runtime_error("postings left after the merge");
    }
    run.digest = Digest(*db);
    return run;
}

}  // namespace

void CombineCase(const Options& options, const Hotel& typical, std::vector<ResultRow>& rows) {
    std::vector<double> dialog, layer, dialogFirst, layerFirst;
    std::string digest;
    for (int i = 0; i < options.runs; ++i) {
        for (bool viaDialog : {false, true}) {
            const Run r = viaDialog ? DialogCombine(typical) : LayerCombine(typical);
            if (digest.empty()) digest = r.digest;
            if (r.digest != digest)
                throw std::runtime_error("the dialog's combine left other totals than the layer's");
            (viaDialog ? dialog : layer).push_back(r.ms);
            (viaDialog ? dialogFirst : layerFirst).push_back(r.first);
        }
    }
    rows.push_back(
        TimeRow("6",
                "A typical combine: OK to the outcome with the list reloaded, the real "
                "dialog vs the same SQL through the db layer",
                BackendLabel(typical.db->backend()), DataLabel(typical.facts), Median(dialog),
                Median(layer), 2, options.runs,
                Format("the dialog's time without the cashier's: OK to the question "
                       "%.1f ms (the preview's reads %.1f ms), the answer to the "
                       "outcome %.1f ms (the merge and the reload %.1f ms)",
                       Median(dialogFirst), Median(layerFirst),
                       Median(dialog) - Median(dialogFirst), Median(layer) - Median(layerFirst))));
}

}  // namespace kvbench

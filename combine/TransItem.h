// TransItem: one open posting as the merge dialog holds it, copied from TRANS with fixed-width
// GBK texts (left-justified, padded with blanks to the width, cut without splitting a two-byte
// character, NUL-terminated), and the working flag Picked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TransItem {
    int32_t Serial = 0;
    int32_t Register = 0;
    int32_t GstAcct = 0;
    int32_t GrpAcct = 0;
    int32_t CompanyAcct = 0;
    char Date[11] = {};      // "%m/%d/%Y", then "%-10s"
    char MemoDate[11] = {};  // likewise
    char Time[9] = {};       // "%s", at most 8 bytes
    int32_t TransCode = 0;
    int32_t SubTranCode = 0;
    char Room[7] = {};    // "%-6s"
    char Refer[31] = {};  // "%-30s"
    int32_t Persons = 0;
    int32_t Meal = 0;
    char Folio[2] = {};   // "%-1s"
    char ExCode[6] = {};  // "%-5s"
    double ExRate = 0;
    double Discount = 0;
    double ForeignAmount = 0;
    double Amount = 0;
    char Comment[31] = {};  // "%-30s"
    int32_t ReceiptNo = 0;
    int32_t TxfrGstAcct = 0;
    int32_t TxfrGrpAcct = 0;
    int32_t TxfrCompAcct = 0;
    char ReceiptDate[11] = {};
    char ReceiptTime[9] = {};  // "%-8s"
    char TxfrName[31] = {};
    char TxfrRoom[7] = {};
    char VoidDate[11] = {};
    char VoidTime[9] = {};
    char VoidClerk[5] = {};  // "%-4s"
    uint8_t Settled = 0;
    uint8_t Audit = 0;
    char Clerk[5] = {};  // "%-4s"
    uint8_t Mark = 0;
    uint8_t IsDeposit = 0;
    uint8_t History = 0;
    bool Picked = false;  // not from TRANS: see Postings
    uint8_t Selected = 0;
    // Not from TRANS: the part of the posting the cashier split off to move, in cents with
    // Amount's sign (combine/SplitPart.h); 0 when the whole posting moves. Held only beside a
    // ticked row; every rebuild of the posting grid drops it.
    long long Part = 0;
};

// Postings: the loaded postings, account by account in AccountSet order. Room grows in steps
// of 200 items, the items already loaded keeping their values. An item's index (from 0) is its
// identity inside the dialog; the posting grid carries it in its last column.
//
// Picked: after the posting grid is filled, true exactly for the postings shown; after the
// selection is collected, true exactly for the ticked ones; the merge clears it on each posting
// it has moved. Part: see TransItem.
class Postings {
  public:
    static constexpr std::size_t kGrowth = 200;

    Postings() { items_.reserve(kGrowth); }

    // Frees everything and starts again with room for 200 items.
    void Reset() {
        std::vector<TransItem>().swap(items_);
        items_.reserve(kGrowth);
    }
    // A cleared item at the end; enlarges by 200 when the count is a non-zero multiple of 200.
    TransItem& Add() {
        if (!items_.empty() && items_.size() % kGrowth == 0 && items_.size() == items_.capacity())
            items_.reserve(items_.size() + kGrowth);
        return items_.emplace_back();
    }

    std::size_t Count() const { return items_.size(); }
    std::size_t Capacity() const { return items_.capacity(); }
    TransItem& operator[](std::size_t i) { return items_[i]; }
    const TransItem& operator[](std::size_t i) const { return items_[i]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<TransItem> items_;
};

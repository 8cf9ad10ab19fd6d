// The members a record class binds: values that read and assign like the plain types and note
// that they were assigned, so that an Update writes what the caller assigned even when the value
// is the one the field already held (a 0 after AddNew, a 0 over a column read as NULL).
//
//   NumberField<T>  a 32-bit or 8-bit integer (RFX_Long, RFX_Int, RFX_Byte); reads as T
//   TextField       a std::string (RFX_Text)
//   DateField       a CTime (RFX_Date)
//
// Assigning (=, +=, -=, ++, --) marks the field; constructing or copy-constructing does not. The
// layer clears the mark when it moves a row into the members and when AddNew or Edit starts
// (Recordset.h). A column read as NULL holds 0, "" or a not-set CTime, as the plain types would;
// the field also notes that it holds that NULL, until it is assigned, so that the layer can write
// it back as NULL where it is copied (kv::db::AssignFields) rather than as a value it never had.
//
// TextField and DateField are a std::string and a CTime: every read of those types works on
// them. A change made through the std::string interface (append, clear, a std::string& to the
// field) is not marked; Update still writes it when the value differs from the one it started
// from, so no change is lost, but an unmarked change back to that same value is not written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/db/Time.h"

namespace kv::db {

// What the layer keeps with each field besides its value: whether the caller assigned it since
// the layer last cleared the mark, and whether it still holds the NULL its column was read with
// (its value then is 0, "" or a not-set CTime, as a plain member's would be). Assigning a value
// marks the field and ends the NULL. A copy starts unmarked and not NULL.
class FieldMark {
  public:
    FieldMark() = default;
    FieldMark(const FieldMark&) {}
    FieldMark& operator=(const FieldMark&) { return *this; }

    bool Assigned() const { return assigned_; }
    bool HoldsNull() const { return null_; }
    // An assignment of a value.
    void Assign() {
        assigned_ = true;
        null_ = false;
    }
    // For the db layer: reading a row into the field, clearing the mark, copying a field.
    void SetAssigned(bool assigned) { assigned_ = assigned; }
    void SetNull(bool null) { null_ = null; }

  private:
    bool assigned_ = false;
    bool null_ = false;
};

// The value comes first, so that the field's address is its value's.
template <class T>
class NumberField {
  public:
    NumberField() = default;
    NumberField(T value) : value_(value) {}     // a starting value: not an assignment
    NumberField(const NumberField&) = default;  // the value; the copy starts unmarked

    NumberField& operator=(const NumberField& other) { return *this = other.value_; }
    NumberField& operator=(T value) {
        value_ = value;
        mark_.Assign();
        return *this;
    }
    NumberField& operator+=(T delta) { return *this = static_cast<T>(value_ + delta); }
    NumberField& operator-=(T delta) { return *this = static_cast<T>(value_ - delta); }
    NumberField& operator++() { return *this += 1; }
    NumberField& operator--() { return *this -= 1; }

    operator T() const { return value_; }
    T Value() const { return value_; }
    bool Assigned() const { return mark_.Assigned(); }
    // For the db layer: the value itself and the mark.
    T* ValueAddress() { return &value_; }
    FieldMark* Mark() { return &mark_; }

  private:
    T value_ = 0;
    FieldMark mark_;
};

class TextField : public std::string, public FieldMark {
  public:
    TextField() = default;
    TextField(std::string value) : std::string(std::move(value)) {}
    TextField(const char* value) : std::string(value) {}
    TextField(const TextField& other) : std::string(other), FieldMark() {}

    TextField& operator=(const TextField& other) { return Set(other); }
    TextField& operator=(const std::string& value) { return Set(value); }
    TextField& operator=(std::string&& value) { return Set(std::move(value)); }
    TextField& operator=(const char* value) { return Set(value); }
    TextField& operator=(std::string_view value) { return Set(std::string(value)); }
    TextField& operator+=(std::string_view more) {
        append(more);
        Assign();
        return *this;
    }
    TextField& operator+=(char more) {
        push_back(more);
        Assign();
        return *this;
    }

    const std::string& str() const { return *this; }
    // For the db layer: the mark.
    FieldMark* Mark() { return this; }

  private:
    template <class V>
    TextField& Set(V&& value) {
        std::string::operator=(std::forward<V>(value));
        Assign();
        return *this;
    }
};

class DateField : public CTime, public FieldMark {
  public:
    DateField() = default;  // not set
    DateField(const CTime& value) : CTime(value) {}
    DateField(const DateField& other) : CTime(other), FieldMark() {}

    DateField& operator=(const DateField& other) {
        return *this = static_cast<const CTime&>(other);
    }
    DateField& operator=(const CTime& value) {
        CTime::operator=(value);
        Assign();
        return *this;
    }
    // For the db layer: the mark.
    FieldMark* Mark() { return this; }
};

}  // namespace kv::db

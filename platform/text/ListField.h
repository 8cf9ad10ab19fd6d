// Fields of a comma-separated text, such as the room text of the room selection.
#pragma once

#include <string>

// Copies the n-th field (counted from 1) of a comma-separated text into `field`. Fields are
// separated by single commas and are not trimmed; an empty field between two commas or after a
// trailing comma counts. Returns false, with `field` empty, when n is below 1, above the length
// of the text, or above the number of fields. A text without commas has one field; the empty
// text has none that can be asked for (n = 1 is above its length 0).
bool GetListField(const std::string& text, std::string& field, int n);

// The record field helpers that the tables' rows, requests and browsers share: a field by name,
// its number or text, and a request's refusal.
#pragma once
#include "service/registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tablefields {

// The field by which other rows name a row of the table, other than its id; null for none.
const char* nameKeyOf(uint8_t code);
std::vector<std::string> split(const std::string& text, char sep);
const FieldLayout* fieldNamed(uint8_t code, const std::string& name);
// Every record type starts with its int32 id (echo's mid).
int32_t idOf(const void* record);
void setId(void* record, int32_t id);
int64_t numberOf(const FieldLayout& f, const void* record);
bool isEmpty(const FieldLayout& f, const void* record);
bool parseNumber(const std::string& text, int64_t low, int64_t high, int64_t& out);
std::string textOf(uint8_t code, const void* record, const char* field);
RegPacket refusal(uint8_t cmd, const char* reason);
// False for the rows the registry keeps (user, player).
bool kept(uint8_t code);
// Rows that players make and only the service removes: chat said, events logged.
bool isLog(uint8_t code);

} // namespace tablefields

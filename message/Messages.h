// One class per message kind, the kind constants, the factory and the body codec, all
// expanded from the one catalogue in kinds.def.
//
// Each class is named as its kind and adds the kind's body fields in catalogue order, which
// is also the order of the value constructor's arguments, of the encoded body and of the
// printed trace. `K::Kind` and `kind::K` both give a kind's number.
#pragma once
#include "base/Block.h"
#include "base/String.h"
#include "message/Message.h"

#include <cstdint>
#include <type_traits>

class Buffer;
class ErrorList;

// Field types of the catalogue.
#define VK_MEMBER_TYPE_I16 int16_t
#define VK_MEMBER_TYPE_I32 int32_t
#define VK_MEMBER_TYPE_STR String
#define VK_MEMBER_TYPE_BLK Block
#define VK_PARAM_TYPE_I16 int16_t
#define VK_PARAM_TYPE_I32 int32_t
#define VK_PARAM_TYPE_STR const String&
#define VK_PARAM_TYPE_BLK const Block&

// Repeats a macro over a list of (type, name) pairs. The rescans give room for far more
// fields than any kind has.
#define VK_PARENS ()
#define VK_EXPAND(...) VK_EXPAND3(VK_EXPAND3(VK_EXPAND3(VK_EXPAND3(__VA_ARGS__))))
#define VK_EXPAND3(...) VK_EXPAND2(VK_EXPAND2(VK_EXPAND2(VK_EXPAND2(__VA_ARGS__))))
#define VK_EXPAND2(...) VK_EXPAND1(VK_EXPAND1(VK_EXPAND1(VK_EXPAND1(__VA_ARGS__))))
#define VK_EXPAND1(...) __VA_ARGS__
#define VK_FOR_EACH(macro, ...) __VA_OPT__(VK_EXPAND(VK_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define VK_FOR_EACH_STEP(macro, field, ...)                                                        \
    macro field __VA_OPT__(VK_FOR_EACH_AGAIN VK_PARENS(macro, __VA_ARGS__))
#define VK_FOR_EACH_AGAIN() VK_FOR_EACH_STEP
#define VK_FOR_EACH_LIST(macro, ...)                                                               \
    __VA_OPT__(VK_EXPAND(VK_FOR_EACH_LIST_STEP(macro, __VA_ARGS__)))
#define VK_FOR_EACH_LIST_STEP(macro, field, ...)                                                   \
    macro field __VA_OPT__(, VK_FOR_EACH_LIST_AGAIN VK_PARENS(macro, __VA_ARGS__))
#define VK_FOR_EACH_LIST_AGAIN() VK_FOR_EACH_LIST_STEP

#define VK_FIELD_MEMBER(type, name) VK_MEMBER_TYPE_##type name{};
#define VK_FIELD_PARAM(type, name) VK_PARAM_TYPE_##type name##_
#define VK_FIELD_INIT(type, name) name(name##_)
#define VK_FIELD_VISIT(type, name) visit(m.name, #name);

// The kind numbers, for dispatching on Message::kind().
namespace kind {
enum : uint16_t {
#define KIND(number, name, ...) name = number,
#include "message/kinds.def"
#undef KIND
};
} // namespace kind

// The classes. eachField hands every body field, with its name, to a visitor in catalogue
// order; the codec, the printer and the tests are such visitors.
#define KIND(number, name, ...)                                                                    \
    class name final : public Message {                                                            \
      public:                                                                                      \
        static constexpr uint16_t Kind = number;                                                   \
        name() : Message(number) {}                                                                \
        __VA_OPT__(explicit name(VK_FOR_EACH_LIST(VK_FIELD_PARAM, __VA_ARGS__))                    \
                   : Message(number), VK_FOR_EACH_LIST(VK_FIELD_INIT, __VA_ARGS__){})              \
        VK_FOR_EACH(VK_FIELD_MEMBER, __VA_ARGS__)                                                  \
        template <class Self, class Visitor>                                                       \
        static void eachField([[maybe_unused]] Self& m, [[maybe_unused]] Visitor&& visit) {        \
            VK_FOR_EACH(VK_FIELD_VISIT, __VA_ARGS__)                                               \
        }                                                                                          \
    };
#include "message/kinds.def"
#undef KIND

// Every kind number of the catalogue, in catalogue order.
inline constexpr uint16_t messageKinds[] = {
#define KIND(number, name, ...) number,
#include "message/kinds.def"
#undef KIND
};
inline constexpr int messageKindCount = int(sizeof messageKinds / sizeof messageKinds[0]);

// Calls visit(field, "name") for each body field of the message; false for a kind outside
// the catalogue. Works on const and non-const messages alike.
template <class M, class Visitor> bool visitFields(M& message, Visitor&& visit) {
    switch (message.kind()) {
#define KIND(number, name, ...)                                                                    \
    case number:                                                                                   \
        name::eachField(                                                                           \
            static_cast<std::conditional_t<std::is_const_v<M>, const name, name>&>(message),       \
            visit);                                                                                \
        return true;
#include "message/kinds.def"
#undef KIND
    default:
        return false;
    }
}

// The kind's name as printed in traces, or null for a kind outside the catalogue.
const char* messageName(uint16_t kind);

// The message as its class when it is of that kind, else null.
template <class K> K* message_cast(Message* message) {
    return message && message->kind() == K::Kind ? static_cast<K*>(message) : nullptr;
}
template <class K> const K* message_cast(const Message* message) {
    return message && message->kind() == K::Kind ? static_cast<const K*>(message) : nullptr;
}

// A new default message of the kind (empty texts and blocks, addresses 0). A kind outside the
// catalogue gives a Munknown and an "unknown message" report (kind 7). Null only when memory
// runs out.
[[nodiscard]] Message* newMessage(uint16_t kind, ErrorList* errors);

// Body codec. Both always return 0: faults are reported on the buffer's error list.
int encodeBody(Buffer& buffer, const Message& message);
int decodeBody(Buffer& buffer, Message& message);

// Bytes the body would take when encoded (the header not counted).
int32_t encodedBodySize(const Message& message);

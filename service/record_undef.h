// Ends a pass over record.def: undefines the row and field macros the pass defined. No
// include guard, on purpose: it is included after every pass.
#undef RECORD
#undef RECORD_PACKED
#undef I32
#undef I16
#undef CHAR
#undef TEXT
#undef SECRET

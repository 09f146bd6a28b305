/*
 * Expands handlers.def into one create, layout and draw triple per row, null where a row says
 * NONE.
 */
#include "html/document.h"
#include "html/ops.h"

#define NONE nullptr
const TagHandlers html_handler_rows[kHandlerRows] = {
#define HANDLERS(row, create, layout, draw) {create, layout, draw},
#include "html/handlers.def"
#undef HANDLERS
};
#undef NONE

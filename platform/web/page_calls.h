// SPDX-License-Identifier: MIT
// page_calls.h -- the declarations of the C functions the page calls, one per line of page_calls.def.
#ifndef ORVANEL_PLATFORM_WEB_PAGE_CALLS_H
#define ORVANEL_PLATFORM_WEB_PAGE_CALLS_H

extern "C" {
#define PAGE_CALL(answer, type, name, params, shape) type name params;
#include "platform/web/page_calls.def"
#undef PAGE_CALL
}

#endif

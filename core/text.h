/* Formatting of failures and help texts inside the core. */
#ifndef LAGKIT_CORE_TEXT_H
#define LAGKIT_CORE_TEXT_H

#include <stdarg.h>
#include <stdio.h>

#include "lagkit.h"

/* Sets err (when not null) to id and the formatted text. */
void lk_fail(lk_error* err, const char* id, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* Appends the formatted text to the text in buf (size bytes in all). */
void lk_append(char* buf, size_t size, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

/* The identifier of option i: its name in lower case ("lowest"). */
const char* lk_option_id(int32_t i);

#endif

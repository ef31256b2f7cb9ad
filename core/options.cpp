// The tracker's options, described once: every face derives its parsing,
// its error texts and its help lines from this table.
#include "lagkit.h"
#include "text.h"

#include <ctype.h>
#include <float.h>
#include <math.h>
#include <string.h>

// Keeps the option table and the functions that find, set, name and describe an option by its
// index in it. A face turns a name into an index with lk_find_option and hands that to
// lk_set_option, which stores the value through the row's member pointer; a refused value is
// worded by lk_option_error. The range column is text for help only: lk_set_option takes any
// finite number, even one outside it.
const lk_option_info lk_option_table[] = {
    {"Lowest", "real", 50, "50", "> 0", "Hz", "lowest fundamental searched for", false, &lk_options::lowest},
    {"Highest", "real", NAN, "min(1000, fs/2)", "> Lowest, <= fs/2", "Hz",
     "highest fundamental; the default is lowered to fs/2 at rates below 2000", false, &lk_options::highest},
    {"Hop", "real", 0.005, "0.005", "> 0", "s", "frame step, rounded to whole samples", false, &lk_options::hop},
    {"Window", "real", NAN, "1.5 / Lowest", "> 0", "s",
     "window, rounded to whole samples (to whole hops in the coarse pass)", true, &lk_options::window},
    {"Voicing", "real", 0.7, "0.7", "0 to 1", "", "a frame is voiced where pv >= Voicing", false,
     &lk_options::voicing},
};
const int32_t lk_option_count = sizeof lk_option_table / sizeof lk_option_table[0];

void lk_default_options(lk_options* opt)
{
    for (int32_t i = 0; i < lk_option_count; i++) opt->*lk_option_table[i].field = lk_option_table[i].def;
}

int32_t lk_find_option(const char* name, lk_face face)
{
    if (!name) return -1;
    // One leading "--" is dropped if present, so "--LOWEST" and "lowest" both give index 0.
    if (face == lk_face_shell && name[0] == '-' && name[1] == '-') name += 2;
    for (int32_t i = 0; i < lk_option_count; i++) {
        const char* t = lk_option_table[i].name;
        size_t k = 0;
        while (t[k] && name[k] && tolower(static_cast<unsigned char>(t[k])) == tolower(static_cast<unsigned char>(name[k])))
            k++;
        // Both texts must end together; otherwise the prefix "Low" would match "Lowest".
        if (!t[k] && !name[k]) return i;
    }
    return -1;
}

void lk_option_name(int32_t i, lk_face face, char* buf, size_t size)
{
    if (size == 0) return;
    buf[0] = '\0';
    if (i < 0 || i >= lk_option_count) return;
    const char* t = lk_option_table[i].name;
    size_t k = 0;
    // The k + 1 < size tests keep a byte for the terminator, so a short buffer cuts the name: size
    // 4 gives "--l".
    if (face == lk_face_shell)
        for (; k < 2 && k + 1 < size; k++) buf[k] = '-';
    for (size_t s = 0; t[s] && k + 1 < size; s++, k++)
        buf[k] = face == lk_face_matlab ? t[s] : static_cast<char>(tolower(static_cast<unsigned char>(t[s])));
    buf[k] = '\0';
}

void lk_option_list(lk_face face, char* buf, size_t size)
{
    if (size == 0) return;
    // lk_append adds to the text already in buf, so it must start out as an empty string.
    buf[0] = '\0';
    for (int32_t i = 0; i < lk_option_count; i++) {
        char name[32];
        lk_option_name(i, face, name, sizeof name);
        lk_append(buf, size, "%s%s", i ? ", " : "", name);
    }
}

void lk_option_help(int32_t i, lk_face face, char* buf, size_t size)
{
    if (size == 0) return;
    buf[0] = '\0';
    if (i < 0 || i >= lk_option_count) return;
    const lk_option_info& o = lk_option_table[i];
    char name[32];
    lk_option_name(i, face, name, sizeof name);
    lk_append(buf, size, "%s: %s", name, o.help);
    if (o.unit[0]) lk_append(buf, size, ", in %s", o.unit);
    lk_append(buf, size, " (%s); default %s", o.range, o.def_text);
}

/* "NaN", "Inf", "-Inf" or the shortest form of v, as Octave's num2str. */
static void describe_number(double v, char* buf, size_t size)
{
    // Only NaN differs from itself.
    if (v != v) snprintf(buf, size, "NaN");
    else if (isinf(v)) snprintf(buf, size, v > 0 ? "Inf" : "-Inf");
    else snprintf(buf, size, "%.15g", v);
}

void lk_option_error(lk_option_fault fault, int32_t index, const char* text, lk_face face, lk_error* err)
{
    char list[128], name[32];
    lk_option_list(face, list, sizeof list);
    switch (fault) {
    case lk_fault_pairs:
        lk_fail(err, "options", "options come in name, value pairs; the last name has no value");
        break;
    case lk_fault_not_name:
        lk_fail(err, "options", "option %d should be a name (one of %s)", static_cast<int>(index), list);
        break;
    case lk_fault_unknown:
        lk_fail(err, "unknownOption", "unknown option '%s'; the options are %s", text ? text : "", list);
        break;
    // Here index is a row of the table, and it picks both the name in the text and the error's id.
    case lk_fault_value:
    default:
        lk_option_name(index, face, name, sizeof name);
        lk_fail(err, lk_option_id(index), "%s should be a finite real number, got %s", name, text ? text : "");
        break;
    }
}

bool lk_set_option(lk_options* opt, int32_t i, double value, bool empty, lk_face face, lk_error* err)
{
    if (i < 0 || i >= lk_option_count) {
        lk_fail(err, "unknownOption", "unknown option number %d", static_cast<int>(i));
        return false;
    }
    const lk_option_info& o = lk_option_table[i];
    // value is not looked at in this case. For Window, the one row that allows it, this puts NaN
    // back, undoing any earlier setting.
    if (empty && o.empty_is_default) {
        opt->*o.field = o.def;
        return true;
    }
    // A single test for NaN and both infinities: comparisons with NaN are false, so the negated
    // form catches it, where fabs(value) > DBL_MAX would let it through.
    if (empty || !(fabs(value) <= DBL_MAX)) {
        char got[40];
        if (empty) snprintf(got, sizeof got, "an empty value");
        else describe_number(value, got, sizeof got);
        lk_option_error(lk_fault_value, i, got, face, err);
        return false;
    }
    opt->*o.field = value;
    return true;
}

/* A host that binds to OmbrixDll.dll as one built with Visual C++ does: through the import library
 * OmbrixDll.lib and the names that compiler gives fnTarnelCancelIO, COmbrixDll's constructor and
 * assignment, and nOmbrixDll. GCC would ask for its own names, so the declarations below carry the
 * Visual C++ names as their symbols; the loader resolves them when the program starts, and a name
 * missing from the DLL stops it before main. Written in C, where x86's __thiscall can be given to
 * a plain function. */
#include <stdint.h>
#include <stdio.h>

/* The symbol, quoted for the assembler: these names hold characters it would not take as they
 * are. Decorated names get no C leading underscore on x86, in the import library as in Visual
 * C++'s own; x64 and x86 differ in the members' names. */
#ifdef _WIN64
#define MSVC_NAME(x64, x86) "\"" x64 "\""
#define MEMBER
#else
#define MSVC_NAME(x64, x86) "\"" x86 "\""
#define MEMBER __attribute__((thiscall))
#endif

/* int fnTarnelCancelIO(void) */
int32_t MsvcCancel(void) __asm__(
    MSVC_NAME("?fnTarnelCancelIO@@YAHXZ", "?fnTarnelCancelIO@@YAHXZ"));
/* COmbrixDll::COmbrixDll(void) */
void* MEMBER MsvcConstruct(void* self) __asm__(
    MSVC_NAME("??0COmbrixDll@@QEAA@XZ", "??0COmbrixDll@@QAE@XZ"));
/* COmbrixDll& COmbrixDll::operator=(const COmbrixDll&) */
void* MEMBER MsvcAssign(void* self, const void* other) __asm__(
    MSVC_NAME("??4COmbrixDll@@QEAAAEAV0@AEBV0@@Z", "??4COmbrixDll@@QAEAAV0@ABV0@@Z"));
/* int nOmbrixDll, a data import: its import-table slot holds the variable's address. */
extern int* MsvcCounterSlot __asm__(MSVC_NAME("__imp_?nOmbrixDll@@3HA", "__imp_?nOmbrixDll@@3HA"));

static int failures = 0;

static void check(int ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

int main(void) {
    /* COmbrixDll has no data members: one byte is all its object is. */
    unsigned char object[8] = {0};
    unsigned char other[8] = {0};
    check(MsvcCancel() == -1, "fnTarnelCancelIO by its Visual C++ name: nothing to cancel yet");
    check(MsvcConstruct(object) == object, "COmbrixDll's constructor returns the object");
    check(MsvcAssign(object, other) == object, "COmbrixDll's assignment returns the object");
    check(MsvcCounterSlot != NULL && *MsvcCounterSlot == 0, "nOmbrixDll is 0");
    return failures == 0 ? 0 : 1;
}

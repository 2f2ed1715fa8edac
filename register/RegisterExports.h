/* The C face of libregister: four functions, each taking the addresses of
 * counted strings. A counted string is a buffer of 256 bytes: byte 0 holds the
 * length n (0..255), bytes 1..n the characters; any byte value may occur. The
 * result buffer must hold 256 bytes and may be the same buffer as an input.
 * Nothing is returned and no error ever reaches the caller. */
#ifndef SKARROW_REGISTER_EXPORTS_H
#define SKARROW_REGISTER_EXPORTS_H

#if defined(_WIN32) && !defined(_WIN64)
#define REGISTER_CALL __stdcall
#else
#define REGISTER_CALL
#endif

#if defined(_WIN32)
#if defined(REGISTER_BUILDING)
#define REGISTER_API __declspec(dllexport)
#else
#define REGISTER_API __declspec(dllimport)
#endif
#else
#define REGISTER_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* result receives the encoded enciphered text of plain under key, cut to 255
 * characters; empty for an empty key or an empty plain. */
REGISTER_API void REGISTER_CALL EncryptString(unsigned char* result, const unsigned char* plain,
                                              const unsigned char* key);
/* result receives the deciphered text of encoded under key, cut to 255
 * characters; empty for an empty key or an empty text. */
REGISTER_API void REGISTER_CALL DecryptString(unsigned char* result, const unsigned char* encoded,
                                              const unsigned char* key);
/* Enciphers the file at inPath into outPath under key; result is left as it
 * was. A failure leaves the output missing, empty or incomplete. */
REGISTER_API void REGISTER_CALL EncryptFile(unsigned char* result, const unsigned char* inPath,
                                            const unsigned char* outPath, const unsigned char* key);
/* Deciphers the file at inPath into outPath under key; result is left as it
 * was. A failure leaves the output missing, empty or incomplete. */
REGISTER_API void REGISTER_CALL DecryptFile(unsigned char* result, const unsigned char* inPath,
                                            const unsigned char* outPath, const unsigned char* key);

#ifdef __cplusplus
}
#endif

#endif

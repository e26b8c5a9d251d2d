/* A host program that signs with the library and then ends without calling
 * Destroy, the way ordinary programs do. Linked to the library, or, built
 * with EXIT_HOST_DLOPEN, loading it with dlopen from the path LIBRARY.
 *
 * Usage: exit_host MODE LIBRARY CERT_FILE KEY_FILE PASSWORD_FILE
 * The files hold the Base64 texts of the signing certificate and key and the
 * password. MODE says how the program leaves:
 *   return       returns from main
 *   exit         calls exit() from main
 *   thread-exit  a second thread calls exit() while main waits for it
 * The signature is printed with stdio, which buffers it when standard output
 * is a pipe: it reaches the reader only if the exit runs its course. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "wendrelPyx.h"

#ifdef EXIT_HOST_DLOPEN
#include <dlfcn.h>
#endif

struct Api {
  uint32_t (*Initialize)(void);
  uint32_t (*SetCharset)(const char*, const char*);
  char* (*LoadUserKeyCert)(const char*, const char*, const char*, const char*,
                           const char*);
  char* (*GenerateDigitalSignature)(const char*, const char*);
  int32_t (*GetLastErrorCode)(void);
  void (*MEMFree)(void*);
};

static int BindApi(struct Api* api, const char* path) {
#ifdef EXIT_HOST_DLOPEN
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 0;
  }
  /* POSIX lets a data pointer become a function pointer this way. */
  *(void**)&api->Initialize = dlsym(library, "Initialize");
  *(void**)&api->SetCharset = dlsym(library, "SetCharset");
  *(void**)&api->LoadUserKeyCert = dlsym(library, "LoadUserKeyCert");
  *(void**)&api->GenerateDigitalSignature =
      dlsym(library, "GenerateDigitalSignature");
  *(void**)&api->GetLastErrorCode = dlsym(library, "GetLastErrorCode");
  *(void**)&api->MEMFree = dlsym(library, "MEMFree");
  return api->Initialize && api->SetCharset && api->LoadUserKeyCert &&
         api->GenerateDigitalSignature && api->GetLastErrorCode &&
         api->MEMFree;
#else
  (void)path;
  api->Initialize = Initialize;
  api->SetCharset = SetCharset;
  api->LoadUserKeyCert = LoadUserKeyCert;
  api->GenerateDigitalSignature = GenerateDigitalSignature;
  api->GetLastErrorCode = GetLastErrorCode;
  api->MEMFree = MEMFree;
  return 1;
#endif
}

/* The first line of a file, without its line end; NULL when unreadable. */
static char* ReadLine(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) {
    return NULL;
  }
  static const size_t kMax = 1 << 20;
  char* text = malloc(kMax);
  size_t n = text != NULL ? fread(text, 1, kMax - 1, f) : 0;
  fclose(f);
  if (text == NULL) {
    return NULL;
  }
  text[n] = '\0';
  text[strcspn(text, "\r\n")] = '\0';
  return text;
}

static void* ExitFromThread(void* unused) {
  (void)unused;
  exit(0);
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: exit_host MODE LIBRARY CERT KEY PASSWORD\n");
    return 2;
  }
  const char* mode = argv[1];
  char* cert = ReadLine(argv[3]);
  char* key = ReadLine(argv[4]);
  char* password = ReadLine(argv[5]);
  struct Api api;
  if (cert == NULL || key == NULL || password == NULL ||
      !BindApi(&api, argv[2])) {
    fprintf(stderr, "cannot read the arguments or bind the library\n");
    return 2;
  }
  if (api.Initialize() != 0) {
    fprintf(stderr, "Initialize: %d\n", (int)api.GetLastErrorCode());
    return 1;
  }
  api.SetCharset("UTF-8", "UTF-8");
  char* id = api.LoadUserKeyCert(cert, key, "", "", password);
  if (id == NULL) {
    fprintf(stderr, "LoadUserKeyCert: %d\n", (int)api.GetLastErrorCode());
    return 1;
  }
  char* signature = api.GenerateDigitalSignature("SHA256", "exit test");
  if (signature == NULL) {
    fprintf(stderr, "GenerateDigitalSignature: %d\n",
            (int)api.GetLastErrorCode());
    return 1;
  }
  printf("%s\n", signature);
  api.MEMFree(signature);
  api.MEMFree(id);
  free(cert);
  free(key);
  free(password);
  /* The certificate stays loaded and Destroy is never called. */
  if (strcmp(mode, "exit") == 0) {
    exit(0);
  }
  if (strcmp(mode, "thread-exit") == 0) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, ExitFromThread, NULL) != 0) {
      return 1;
    }
    pthread_join(thread, NULL);
    return 1; /* not reached: the other thread ends the process */
  }
  return 0;
}

/* A program of someone else's on the installed library: opens COM 1, lists drive C, copies
 * C:\DATA\IN.DAT to the PC's C:\IN.DAT and the PC's C:\OUT.DAT into C:\DATA. Prints the
 * listing, one NAME.EXT a line; its exit status is the step that failed (0: none). */
#include <link_rt.h>
#include <stdio.h>

int main(void) {
    static char listing[100 * LINK_RT_DIRENTRY_SIZE];
    int length = 0, count = 0;
    if (TX_OpenPort(0, 1, 13, 8, 0, 1) != LINK_RT_OK) return 1;
    if (Req_DirDataLen("C:\\", &length) != LINK_RT_OK || length > (int)sizeof listing) return 2;
    if (Req_Dir(listing, &count) != LINK_RT_OK) return 3;
    for (const char* entry = listing; entry < listing + count * LINK_RT_DIRENTRY_SIZE;
         entry += LINK_RT_DIRENTRY_SIZE)
        printf("%.8s.%.3s\n", entry + LINK_RT_DIRENTRY_NAME, entry + LINK_RT_DIRENTRY_EXTENSION);
    if (Req_UploadFile("C:\\DATA\\IN.DAT", "C:\\IN.DAT", 1, 0) != LINK_RT_OK) return 4;
    if (Req_DownloadFile("C:\\OUT.DAT", "C:\\DATA", 1, 0) != LINK_RT_OK) return 5;
    return TX_ClosePort() == LINK_RT_OK ? 0 : 6;
}

#pragma once
// Peers of Postwick's tests: the SMTP recorder (aiosmtpd) in a test's
// network namespace.

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <string>
#include <sys/stat.h>

// Starts the recorder on port 25 of the namespace; its records go to the
// folder returned ("" when it did not start).
inline std::string start_smtp_recorder(verdan_test::NetNamespace& ns, pid_t* pid)
{
    static int recorders = 0;
    std::string folder = verdan_test::root_path() + "/recorder" + std::to_string(recorders++);
    mkdir(folder.c_str(), 0755);
    *pid = ns.Spawn(std::string("exec /usr/bin/python3 ") + VERDAN_SOURCE_DIR + "/mail/tests/data/smtp_recorder.py "
        + folder + " 25");
    struct stat info;
    if (!verdan_test::wait_until([&] { return stat((folder + "/ready").c_str(), &info) == 0; }, 30000000))
        return "";
    return folder;
}

#pragma once
// Peers of Postwick's tests in a test's network namespace: the SMTP
// recorder (aiosmtpd), a POP3 server (dovecot) and a mail server (OpenSMTPD)
// delivering into dovecot's maildir.

#include "post/MailSettings.h"

#include <testing/NetNamespace.h>
#include <testing/TestRoot.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

// Fails, naming the package, when a peer the test needs is missing:
// programs, and "aiosmtpd" for the Python module.
inline void require_peers(std::initializer_list<std::string> names)
{
    for (const std::string& name : names) {
        if (name == "aiosmtpd")
            ASSERT_EQ(verdan_test::run_command("/usr/bin/python3 -c 'import aiosmtpd' && echo ok"), "ok\n")
                << "aiosmtpd is missing: install the package python3-aiosmtpd";
        else
            ASSERT_TRUE(verdan_test::NetNamespace::HaveProgram(name))
                << name << " is missing: install the package "
                << (name == "dovecot" ? "dovecot-pop3d" : name == "smtpd" ? "opensmtpd" : name);
    }
}

// The test's network namespace with a net server of its own in it.
inline void start_net_server(verdan_test::NetNamespace& ns, verdan_test::Services& services)
{
    ASSERT_TRUE(ns.Ok()) << "cannot make a network namespace (needs root and iproute2)";
    ASSERT_EQ(services.StartNetServer(ns.Name()), Y_OK);
}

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

// A dovecot POP3 server of the test's own in `dir` (its configuration, the
// passwd-file user alice with the password "secret", a maildir), listening
// on 127.0.0.1:110 of the namespace. Messages are added with
// add_dovecot_message before start_dovecot; -1 when it did not start.
inline void make_dovecot_folder(const std::string& dir)
{
    // The mail processes run as dovenull: they must reach the maildir.
    chmod(verdan_test::root_path().c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    for (const char* d : {"/run", "/state", "/home", "/Maildir", "/Maildir/new", "/Maildir/cur", "/Maildir/tmp"})
        mkdir((dir + d).c_str(), 0755);
    FILE* passwd = fopen((dir + "/passwd").c_str(), "w");
    fputs("alice:{PLAIN}secret\n", passwd);
    fclose(passwd);
    std::string conf = "protocols = pop3\nlisten = 127.0.0.1\nbase_dir = " + dir + "/run\nstate_dir = " + dir
        + "/state\nlog_path = " + dir + "/dovecot.log\nssl = no\ndisable_plaintext_auth = no\n"
        + "mail_location = maildir:" + dir + "/Maildir\ndefault_internal_user = root\n"
        + "default_internal_group = root\ndefault_login_user = dovenull\nfirst_valid_uid = 0\n"
        + "auth_failure_delay = 0\n"
        + "passdb {\n driver = passwd-file\n args = scheme=PLAIN username_format=%u " + dir + "/passwd\n}\n"
        + "userdb {\n driver = static\n args = uid=dovenull gid=dovenull home=" + dir + "/home\n}\n"
        + "service anvil {\n chroot =\n}\nservice pop3-login {\n chroot =\n}\n"
        + "service imap-urlauth-login {\n chroot =\n}\n";
    FILE* f = fopen((dir + "/dovecot.conf").c_str(), "w");
    fputs(conf.c_str(), f);
    fclose(f);
}

// The account of dovecot's user alice on 127.0.0.1, checked only when asked
// (a schedule of days 0).
inline mail_pop_account dovecot_account()
{
    mail_pop_account account {};
    strcpy(account.pop_name, "alice");
    strcpy(account.pop_password, "secret");
    strcpy(account.pop_host, "127.0.0.1");
    account.days = 0;
    account.interval = 900;
    return account;
}

inline void add_dovecot_message(const std::string& dir, int index, const std::string& text)
{
    std::string path = dir + "/Maildir/new/" + std::to_string(1000 + index) + ".test:2,";
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline pid_t start_dovecot(verdan_test::NetNamespace& ns, const std::string& dir)
{
    ns.Run("chown -R dovenull:dovenull " + dir + "/Maildir " + dir + "/home");
    pid_t pid = ns.Spawn("exec dovecot -F -c " + dir + "/dovecot.conf");
    if (!verdan_test::wait_until([&] { return ns.Run("ss -ltn | grep -q '127.0.0.1:110 '") == 0; }, 30000000)) {
        ns.Stop(pid, 15);
        return -1;
    }
    return pid;
}

// OpenSMTPD on 127.0.0.1:25 of the namespace, taking mail for
// alice@example.org and delivering it into the maildir of the dovecot
// folder `dir` (as dovenull, dovecot's mail user). Its queue and control
// socket sit at fixed places: a mount namespace of its own puts folders of
// `dir` there, so nothing outside the test's root is written. Its log is
// dir/smtpd.log; -1 when it did not start.
inline pid_t start_opensmtpd(verdan_test::NetNamespace& ns, const std::string& dir)
{
    for (const char* d : {"/smtpd", "/smtpd/spool", "/smtpd/run"})
        mkdir((dir + d).c_str(), 0755);
    std::string conf = "table users { \"alice@example.org\" = \"dovenull\" }\n"
                       "listen on 127.0.0.1 port 25\n"
                       "action \"maildir\" maildir \""
        + dir + "/Maildir\" virtual <users>\n"
                "match from any for domain \"example.org\" action \"maildir\"\n";
    FILE* f = fopen((dir + "/smtpd/smtpd.conf").c_str(), "w");
    fputs(conf.c_str(), f);
    fclose(f);
    ns.Run("chown -R dovenull:dovenull " + dir + "/Maildir");
    pid_t pid = ns.Spawn("exec unshare -m --propagation private sh -c 'mount --bind " + dir
        + "/smtpd/spool /var/spool && mount --bind " + dir + "/smtpd/run /run && exec smtpd -d -v -f " + dir
        + "/smtpd/smtpd.conf' >" + dir + "/smtpd.log 2>&1");
    if (!verdan_test::wait_until([&] { return ns.Run("ss -ltn | grep -q '127.0.0.1:25 '") == 0; }, 30000000)) {
        ns.Stop(pid, 15);
        return -1;
    }
    return pid;
}

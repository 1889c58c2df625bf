"""The demo's summary: what one run of scripts/demo did, in plain words, read from what the run
left behind in build/demo (before.txt and after.txt, the program folder's files; run.log, the
run's part of the update log; access-run.log, the server's requests during the run) and from the
environment scripts/demo sets (SCENARIO, ARGS, SHOW, DIALOG, SHOT, SHOT_FAILED, ERROR_SHOT,
CLOSED, TIMED_OUT, ELAPSED, DEMO, REPORTS, STANDIN_LOG, REGISTERED, PENDING, INSTALLED,
SERVER_ADDRESS). Exits 0 when the run showed what its scenario is there to show, 1 otherwise."""
import os, re, sys
demo = os.environ["DEMO"]
rel = lambda p: os.path.relpath(p, os.path.dirname(os.path.dirname(demo)))
def table(name):
    rows = {}
    for line in open(os.path.join(demo, name), encoding="utf-8"):
        path, md5, ver = line.rstrip("\n").split("\t")
        rows[path] = (md5, ver)
    return rows
before, after = table("before.txt"), table("after.txt")
lines = [l for l in open(os.path.join(demo, "run.log"), encoding="utf-8", errors="replace").read().split("\n") if l.strip()]
msgs = [l[20:] for l in lines]
access = [l for l in open(os.path.join(demo, "access-run.log")) if l.strip()]

def code_of(n):
    return n & 0xFFFFFFFF
failures, ran, uptodate, channels, queued = [], False, 0, [], []
signed, refused_by_signature = [], []
for m in msgs:
    r = re.match(r"频道(.*)的签名清单验证成功，序号(\d+)，有效期至(.*)$", m)
    if r: signed.append((r.group(1), r.group(2), r.group(3)))
    r = re.search(r"签名验证失败，错误码：0x([0-9A-Fa-f]{8})$", m)
    if r:
        refused_by_signature.append((channels[-1] if channels else "?", m))
        failures.append(("signature check of " + (channels[-1] if channels else "?"), int(r.group(1), 16)))
    if m.startswith("当前升级频道："): channels.append(m[len("当前升级频道："):])
    r = re.match(r"下载升级信息文件(.*)失败，错误码：(-?\d+)$", m)
    if r: failures.append(("index " + r.group(1), code_of(int(r.group(2)) | 0x80000000)))
    r = re.match(r"下载频道签名清单(.*)失败，错误码：(-?\d+)$", m)
    if r: failures.append(("manifest " + r.group(1), code_of(int(r.group(2)) | 0x80000000)))
    r = re.match(r"下载文件:(.*) 本地文件:(.*) 失败，错误码(-?\d+)$", m)
    if r: failures.append(("file " + r.group(1), code_of(int(r.group(3)) | 0x80000000)))
    r = re.match(r"更新文件：(.*) 失败，错误码:(-?\d+)。$", m)
    if r: failures.append(("put in place " + r.group(1), code_of(int(r.group(2)))))
    r = re.match(r"更新文件：(.*) 失败，此文件需重启。$", m)
    if r: queued.append(r.group(1))
    if m == "更新成功，已升级到最新版本": ran = True
    if m == "目前已是最新版本，无需升级！": uptodate += 1
    if m.endswith("需要更新。"): ran = True

out = []
say = out.append
scenario, show = os.environ["SCENARIO"], os.environ["SHOW"] == "1"
say("")
say("== qorupd demo: scenario %s ==" % scenario)
say("Command:     qorupd.exe %s   (program folder %s, %.1f s)" % (os.environ["ARGS"], rel(os.path.join(demo, "app")), int(os.environ["ELAPSED"]) / 1000.0))
if os.environ["DIALOG"]:
    say("Dialog:      shown (X window %s)" % os.environ["DIALOG"])
elif show:
    say("Dialog:      none was shown: this build runs the job without a window even with -show")
else:
    say("Dialog:      not asked for (--no-show): the job ran on the main thread")
shot = os.environ["SHOT"]
if shot in ("root", "window"):
    if os.environ["SHOT_FAILED"]:
        when = "the dialog after the failure"
    elif os.environ.get("MID_SHOT"):
        when = "taken while the job ran, the bar part way"
    elif os.environ["ERROR_SHOT"]:
        when = "taken as the dialog first appeared"
    else:
        when = "taken as the dialog first appeared: the update was too fast to catch the bar moving"
    say("Screenshot:  %s (%s)" % (rel(os.path.join(demo, "screenshot.png")), when))
elif shot == "failed":
    say("Screenshot:  could not be taken")
elif os.environ["DIALOG"]:
    say("Screenshot:  none (the dialog closed before a picture could be taken)")
else:
    say("Screenshot:  none (no dialog window to take)")
if os.environ["ERROR_SHOT"] in ("root", "window"):
    say("             %s: the dialog after the failure" % rel(os.path.join(demo, "screenshot-error.png")))
if os.environ["CLOSED"]:
    say("             the dialog waited for the user after the failure; the demo closed it with a click")
if os.environ["TIMED_OUT"]:
    say("Stopped:     qorupd was still running after three minutes and was stopped")
if scenario == "installer":
    say("Installer:   job for feature %s" % (channels[0] if channels else "? (no job record in the update log)"))
else:
    say("Channels:    %s" % (", ".join(channels) if channels else "none: qorupd ran no update job"))

say("Files:")
changed = 0
for path in sorted(set(before) | set(after)):
    b, a = before.get(path), after.get(path)
    if b == a: continue
    changed += 1
    if b is None: what = "new" + ("" if a[1] == "-" else ", version " + a[1])
    elif a is None: what = "removed"
    elif b[1] != a[1]: what = "updated, version %s -> %s" % (b[1], a[1])
    else: what = "updated, content changed"
    say("  %-28s %s" % (path, what))
for q in queued: say("  %-28s left to the next restart" % q)
if changed == 0 and not queued: say("  none changed")
same = [p for p in after if before.get(p) == after[p]]
if same: say("  (%d other files unchanged)" % len(same))

# Delta updates: files that came by patch, what they cost against their whole files, and any patch
# that failed and was replaced by its whole file.
patched, patch_bytes, whole_bytes, patch_failed = [], 0, 0, []
for m in msgs:
    r = re.match(r"下载补丁:.* 本地文件:(.*) 成功（补丁(\d+)字节，完整文件(\d+)字节）$", m)
    if r:
        patched.append(r.group(1))
        patch_bytes += int(r.group(2))
        whole_bytes += int(r.group(3))
    r = re.match(r"下载补丁:.* 本地文件:(.*) 失败（(.*)），改为下载完整文件$", m)
    if r: patch_failed.append((r.group(1), r.group(2)))
if patched:
    saved = whole_bytes - patch_bytes
    say("Patches:     %d file%s came by patch (%s): %s bytes instead of %s for the whole files, %s bytes (%.1f%%) saved"
        % (len(patched), "" if len(patched) == 1 else "s", ", ".join(patched), format(patch_bytes, ","),
           format(whole_bytes, ","), format(saved, ","), 100.0 * saved / whole_bytes if whole_bytes else 0))
for path, why in patch_failed:
    say("Patches:     %s: the patch did not apply (%s); the whole file came instead" % (path, why))

inst_ok = any(re.match(r"下载：.*成功， 本地路径:", m) for m in msgs)
inst_bad = any(re.match(r"下载：.*失败， 本地路径:", m) for m in msgs)
if scenario == "installer":
    if inst_bad: result, words = -0x7FFFBFFB, "0x80004005, the package did not download or did not verify"
    elif inst_ok: result, words = 0, "0, the package was downloaded, verified and run" + (
        "" if "独立安装包安装完毕" in msgs else " (it could not be started)")
    else: result, words = None, "none: the installer job was set up but not run"
elif not channels:
    result, words = None, "unknown: the update log has no channel line for this run"
elif failures:
    where, code = failures[-1]
    result = code - (1 << 32)
    words = "0x%08X, failed (last failure: %s)" % (code, where)
elif ran:
    result, words = 1, "1, files were updated and no channel failed"
else:
    result, words = 0, "0, everything was already up to date"
say("Job result:  %s  [read from the update log]" % words)

# Signed channels: the demo signs its channels and pins its release key in qorver.dat.
for channel, sequence, expires in signed:
    say("Signed:      %s: manifest accepted (sequence %s, valid until %s), signed by the demo release key" % (channel, sequence, expires))
for channel, line in refused_by_signature:
    say("Signed:      %s: REFUSED: %s" % (channel, line))
if not signed and not refused_by_signature and channels and scenario != "installer":
    say("Signed:      no manifest was checked")

say("Registered:  %s   (3thmodule after the run)" % (os.environ["REGISTERED"] or "(empty)"))
if os.environ["PENDING"]:
    v = os.environ["PENDING"]
    v = int(v, 16) if v.lower().startswith("0x") else v
    say("Pending:     NeedReInstall = %s (a reinstall request the next unattended upgrade honours)" % v)
if scenario == "installer":
    if os.environ["INSTALLED"]:
        say("Package:     ran; zemapp\\5\\installed.txt says \"%s\"" % os.environ["INSTALLED"])
    elif not os.environ["DIALOG"]:
        say("Package:     not fetched: an installer job runs only behind the update dialog")
    else:
        say("Package:     did not run (see the update log)")

reports = [l.rstrip("\n").split("\t") for l in open(os.environ["REPORTS"], encoding="utf-8-sig") if l.strip()]
if reports:
    for r in reports: say("Host report: %s  %s" % (r[0], r[1] if len(r) > 1 else ""))
else:
    say("Host report: none received by the host window")
calls = [l.strip() for l in open(os.environ["STANDIN_LOG"], encoding="utf-8-sig", errors="replace") if l.strip()]
interesting = [c for c in calls if re.match(r"qor(core)? (GetModuleInfo|GetModuleCount|InitializeInstance|Probe|ShowPage)", c)]
say("Host calls:  %d by qorupd to the stand-in components (%s)" % (len(calls), rel(os.environ["STANDIN_LOG"])))
for c in interesting[:10]: say("  " + c)
if len(interesting) > 10: say("  ...")
# The updater's own requests; the dialog's web pane may fetch the member pages as well.
update_access = [l for l in access if re.search(r'"GET (/[^ "]*)?/(dravo|zemapp)/', l)]
sent = sum(int(m.group(1)) for m in (re.search(r'" \d{3} \d+ (\d+)', l) for l in update_access) if m)
say("Server:      %d update requests, %d bytes sent%s (%s)" % (
    len(update_access), sent, "" if len(access) == len(update_access) else
    ", and %d requests for member pages" % (len(access) - len(update_access)), rel(os.path.join(demo, "access-run.log"))))

# HTTPS: qorupd checks the server's certificate itself before each request; a refusal is logged
# with its reason, and the refused server never sees a request.
reasons = {0x800B0109: "not issued by a trusted root", 0x800B010F: "not issued for this address",
           0x800B0101: "outside its validity period", 0x800B010A: "its chain is incomplete",
           0x80092010: "revoked", 0x800B0110: "not for server authentication"}
refusals = []
for m in msgs:
    r = re.match(r"服务器证书未通过验证：(.*)，错误码：0x([0-9A-Fa-f]{8})$", m)
    if r: refusals.append((r.group(1), int(r.group(2), 16)))
address = re.match(r"[a-z]+://[^/]+", os.environ["SERVER_ADDRESS"]).group(0)
over_tls = [l for l in update_access if re.search(r" tls=TLSv[0-9.]+ ", l)]
protocols = sorted(set(re.search(r" tls=(TLSv[0-9.]+) ", l).group(1) for l in over_tls))
if refusals:
    server, code = refusals[0]
    on_port = [l for l in update_access if l.rstrip().endswith("port=" + server.rsplit(":", 1)[-1])]
    say("HTTPS:       refused: the certificate of %s did not verify (0x%08X, %s); qorupd sent it %s"
        % (server, code, reasons.get(code, "did not verify"),
           "no request" if not on_port else "%d requests" % len(on_port)))
elif over_tls:
    say("HTTPS:       verified: qorupd checked the certificate of %s itself before %s"
        % (address, "its request" if len(over_tls) == 1 else "each of its %d requests" % len(over_tls)))
    say("             (issued by the demo root trusted in build/demo/wineprefix, for the address 127.0.0.1,")
    say("             within its validity; nginx served them over %s)" % ", ".join(protocols))
elif address.startswith("https:"):
    say("HTTPS:       no connection to %s, so no certificate to check" % address)
say("Update log:  last lines of %s" % rel(os.path.join(demo, "app", "log", "qorupdate.log")))
for l in lines[-12:]: say("  " + l)
print("\n".join(out))

# The outcome the scenario is there to show; anything else makes the demo fail.
ok = {"update": result is not None and result >= 0,
      "enable": result is not None and result >= 0,
      "enable-fail": result is not None and result < 0,
      "installer": result is not None and result >= 0 or not os.environ["DIALOG"],
      "fail": result is not None and result < 0,
      "offline": result is not None and result < 0,
      "untrusted": result is not None and code_of(result) == 0x8000003C and bool(refusals) and changed == 0,
      # netguard refused as tampered, none of its files changed (shred may still update).
      "tampered": result is not None and code_of(result) == 0x8004E505 and
                  any(c == "netguard" for c, _ in refused_by_signature) and
                  not any(p.startswith(("netguard", "rules\\")) and before.get(p) != after.get(p)
                          for p in set(before) | set(after))}[scenario]
if scenario == "update" and result == 1: say_last = "Run scripts/demo again: the same modules are now up to date."
elif scenario == "update" and result == 0: say_last = "Everything was up to date. scripts/demo --reset starts over from the older modules."
else: say_last = ""
if say_last: print(say_last)
sys.exit(0 if ok and not os.environ["TIMED_OUT"] else 1)

#pragma once
// A stand-in for whisper-cli: a shell script that logs its arguments, writes progress lines to
// standard error and copies a prepared JSON file to "<-of value>.json". Its behaviour is chosen by
// the file "mode" next to it:
//   ok         progress 5, 45, 100 %, output written, exit 0 (the default)
//   dtw-fails  exit 2 with an error line while "-dtw" is given; as ok without it
//   fail       exit 3 with an error line, every time
//   hang       progress 10 %, then waits 30 s (for cancellation)
//   hang-unread  as hang, without reading its input first
//   hang-quiet as hang, without the progress line: the audio is read, whisper says nothing yet
//   no-output  as ok, but writes no JSON file
//   flash-attn as ok, but while "-dtw" is given without "-nfa" it says (as whisper-cli 1.8 and
//              later do with flash attention on) that it turns DTW off
// "--help" prints the file "help" (else a usage line without "-nfa") to standard error and exits,
// without counting as a call.
// With "-f -" it reads its standard input whole first (as whisper does), into "stdin.wav" (except
// in hang-unread, and in dtw-fails while "-dtw" is given: whisper fails before reading); a file
// given with "-f" is copied to "file.wav" at the same point. The calls
// are appended to "calls.log": each argument on its own line, then "--"; the process id of the
// latest call is in "pid".

#include "tests/support/fake_tool.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace cutloom::test {

class FakeWhisper {
public:
    explicit FakeWhisper(const QString& folder) : folder_(folder) {
        path_ = writeFakeTool(folder, QStringLiteral("whisper-cli"), QStringLiteral(R"SH(
dir=$(dirname "$0")
if [ "$1" = "--help" ]; then
  if [ -f "$dir/help" ]; then cat "$dir/help" >&2; else echo "usage: whisper-cli [options] file0.wav file1.wav ..." >&2; fi
  exit 0
fi
echo $$ > "$dir/pid"
for a in "$@"; do printf '%s\n' "$a"; done >> "$dir/calls.log"
echo "--" >> "$dir/calls.log"
mode=ok
[ -f "$dir/mode" ] && mode=$(cat "$dir/mode")
out=""; dtw=""; input=""; nfa=""
while [ $# -gt 0 ]; do
  case "$1" in
    -of) out="$2"; shift ;;
    -dtw) dtw="$2"; shift ;;
    -nfa) nfa=1 ;;
    -f) input="$2"; shift ;;
  esac
  shift
done
echo "whisper_init_from_file_with_params_no_state: loading model" >&2
case "$mode" in
  dtw-fails) if [ -n "$dtw" ]; then echo "whisper_init: alignment heads do not fit the model" >&2; exit 2; fi ;;
  flash-attn) if [ -n "$dtw" ] && [ -z "$nfa" ]; then
      echo "whisper_init_with_params_no_state: dtw token level timestamps are not supported with flash_attn - disabling" >&2; fi ;;
  hang-unread) echo "whisper_print_progress_callback: progress =  10%" >&2; sleep 30; exit 0 ;;
esac
# As whisper does, the audio is read whole before any work (from the pipe with "-f -").
if [ "$input" = "-" ]; then cat > "$dir/stdin.wav"; elif [ -f "$input" ]; then cp "$input" "$dir/file.wav"; fi
case "$mode" in
  fail) echo "error: failed to read the audio file" >&2; exit 3 ;;
  hang) echo "whisper_print_progress_callback: progress =  10%" >&2; sleep 30; exit 0 ;;
  hang-quiet) sleep 30; exit 0 ;;
esac
for p in 5 45 100; do echo "whisper_print_progress_callback: progress = $p%" >&2; done
[ "$mode" = no-output ] && exit 0
cp "$dir/output.json" "$out.json"
exit 0
)SH"));
    }

    QString path() const { return path_; }
    // What the latest call that read its standard input read there.
    QByteArray input() const {
        QFile file(QDir(folder_).filePath(QStringLiteral("stdin.wav")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The file that the latest call given one read.
    QByteArray fileInput() const {
        QFile file(QDir(folder_).filePath(QStringLiteral("file.wav")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setMode(const QString& mode) const { write(QStringLiteral("mode"), mode.toUtf8()); }
    void setOutput(const QByteArray& json) const { write(QStringLiteral("output.json"), json); }
    void setHelp(const QByteArray& text) const { write(QStringLiteral("help"), text); }

    // The process id of the latest call, 0 before the first.
    qint64 lastPid() const {
        QFile file(QDir(folder_).filePath(QStringLiteral("pid")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    }

    // The argument lists of the calls so far.
    QList<QStringList> calls() const {
        QFile file(QDir(folder_).filePath(QStringLiteral("calls.log")));
        QList<QStringList> calls;
        if (!file.open(QIODevice::ReadOnly)) {
            return calls;
        }
        QStringList current;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line == QStringLiteral("--")) {
                calls.append(current);
                current.clear();
            } else if (!line.isEmpty()) {
                current.append(line);
            }
        }
        return calls;
    }

private:
    void write(const QString& name, const QByteArray& content) const {
        QFile file(QDir(folder_).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(content);
        }
    }

    QString folder_;
    QString path_;
};

}  // namespace cutloom::test

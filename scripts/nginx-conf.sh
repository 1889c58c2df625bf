# Sourced by scripts/test-servers, scripts/demo and bench/net/h2-bench, which serve a folder from
# nginx on loopback: the config's frame and its server blocks, written here once so that they stay
# alike where they serve the same thing. Ports, certificates, logs, rates and locations stay the caller's.

# qor_nginx_conf STATE ERROR_LOG TEMP WORKERS CONNECTIONS TYPES
# Prints a whole config: the pid file in STATE, the error log, the temporary folders below TEMP,
# WORKERS processes of CONNECTIONS each, TYPES as the content of the types block (the rest is
# application/octet-stream), then the caller's own lines of the http block from stdin (log
# formats, access log, servers).
qor_nginx_conf() {
  local user_line=""
  [ "$(id -u)" = 0 ] && user_line="user root;"
  cat <<CONF
$user_line
daemon on;
worker_processes $4;
pid $1/nginx.pid;
error_log $2 warn;
events { worker_connections $5; }
http {
  client_body_temp_path $3/body;
  proxy_temp_path $3/proxy;
  fastcgi_temp_path $3/fastcgi;
  uwsgi_temp_path $3/uwsgi;
  scgi_temp_path $3/scgi;
  types { ${6:+$6 }}
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout 5;
CONF
  cat
  echo "}"
}

# qor_nginx_server PORT ROOT [CERT [LISTEN-OPTION]]
# Prints one server block: the files of ROOT on 127.0.0.1:PORT, over TLS with CERT.pem and CERT.key
# when CERT is given (with LISTEN-OPTION, such as http2, on its listen line), then the caller's own
# lines of the block from stdin. QOR_NGINX_SNDBUF (bytes) caps each connection's send buffer, for
# benchmarks that count what the server sent before a cut.
qor_nginx_server() {
  local ssl="" sndbuf=""
  [ -z "${3:-}" ] || ssl=" ssl${4:+ $4}"
  [ -z "${QOR_NGINX_SNDBUF:-}" ] || sndbuf=" sndbuf=$QOR_NGINX_SNDBUF"
  echo "  server {"
  echo "    listen 127.0.0.1:$1$ssl$sndbuf;"
  echo "    server_name localhost;"
  if [ -n "$ssl" ]; then
    echo "    ssl_certificate $3.pem;"
    echo "    ssl_certificate_key $3.key;"
  fi
  echo "    root $2;"
  echo "    autoindex off;"
  cat
  echo "  }"
}

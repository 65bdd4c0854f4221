<?php
// SabreDAV CardDAV server for the client tests: Basic auth for one user, SQLite storage in the
// folder given by QUILLON_SABRE_DIR, a front rule answering /.well-known/carddav with the
// redirect status written in that folder's "well_known_status" file (default 301).
error_reporting(E_ALL & ~E_DEPRECATED & ~E_USER_DEPRECATED & ~E_NOTICE);
$dir = getenv('QUILLON_SABRE_DIR');
$path = parse_url($_SERVER['REQUEST_URI'], PHP_URL_PATH);
if ($path === '/.well-known/carddav' || $path === '/.well-known/carddav/') {
    $status = (int) @file_get_contents($dir . '/well_known_status');
    if (!in_array($status, array(301, 302, 303, 307, 308))) {
        $status = 301;
    }
    header('Location: /', true, $status);
    exit;
}
require_once 'Sabre/autoload.php';

class FixedBasicAuth extends Sabre\DAV\Auth\Backend\AbstractBasic {
    protected function validateUserPass($username, $password) {
        return $username === 'alice' && $password === 'alice-pw';
    }
}

$pdo = new PDO('sqlite:' . $dir . '/db.sqlite');
$pdo->setAttribute(PDO::ATTR_ERRMODE, PDO::ERRMODE_EXCEPTION);
$principals = new Sabre\DAVACL\PrincipalBackend\PDO($pdo);
$cards = new Sabre\CardDAV\Backend\PDO($pdo);
$server = new Sabre\DAV\Server(array(
    new Sabre\DAVACL\PrincipalCollection($principals),
    new Sabre\CardDAV\AddressBookRoot($principals, $cards),
));
$server->setBaseUri('/');
$server->addPlugin(new Sabre\DAV\Auth\Plugin(new FixedBasicAuth(), 'SabreDAV'));
$server->addPlugin(new Sabre\CardDAV\Plugin());
$server->addPlugin(new Sabre\DAVACL\Plugin());
$server->exec();

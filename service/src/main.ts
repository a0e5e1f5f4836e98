/** Command-line entry of the stand-in service: starts the three origins and prints the ready line. */
import { parseArgs, UsageError } from './config.ts';
import { startService } from './server.ts';

async function main(): Promise<void> {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    if (err instanceof UsageError) {
      console.error(err.message);
      process.exit(2);
    }
    throw err;
  }
  const running = await startService(options);
  if (!options.quiet) {
    console.log(`[velto-service] data: ${options.dataDir}`);
    console.log(`[velto-service] demo account: ${options.demoEmail} / ${options.demoPassword}`);
    if (options.uiDir) console.log(`[velto-service] app: ${running.origins.api}/`);
  }
  console.log(`VELTO_SERVICE_READY ${JSON.stringify(running.origins)}`);

  let stopping = false;
  const stop = (signal: string) => {
    if (stopping) return;
    stopping = true;
    if (!options.quiet) console.log(`[velto-service] ${signal}: stopping`);
    running.close().then(() => process.exit(0), () => process.exit(1));
  };
  process.on('SIGINT', () => stop('SIGINT'));
  process.on('SIGTERM', () => stop('SIGTERM'));
}

main().catch((err: unknown) => {
  console.error(`[velto-service] could not start: ${err instanceof Error ? err.stack ?? err.message : String(err)}`);
  process.exit(1);
});
